# Renders the manual page as plain ASCII text with CR LF line ends, the manual of the Windows zip:
#   cmake -DGROFF=groff -DPAGE=man/vorsum.1 -DTEXT=packaging/vorsum.txt -P ManualText.cmake
# Without hyphenation; grotty's overstrikes (bold, underline, the bullet's "+" over "o") are taken
# out, so Notepad and the console show plain letters. A groff warning fails the build.
execute_process(COMMAND ${GROFF} -man -Tascii -ww -rHY=0 -P-c ${PAGE}
  OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff could not render ${PAGE} (status ${status}): ${warnings}")
endif()
string(ASCII 8 backspace)
string(REGEX REPLACE ".${backspace}" "" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
