# VORSUM_SANITIZE builds everything (the tool, its libraries, every test) with the sanitizers it
# names, as -fsanitize takes them: address,undefined for AddressSanitizer with
# UndefinedBehaviorSanitizer; ON stands for exactly that. Any finding ends the run that made it.
set(VORSUM_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined (ON: those two)")
if(VORSUM_SANITIZE)
  set(vorsum_sanitizers "${VORSUM_SANITIZE}")
  if(vorsum_sanitizers STREQUAL "ON")
    set(vorsum_sanitizers "address,undefined")
  endif()
  add_compile_options(-fsanitize=${vorsum_sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${vorsum_sanitizers})
endif()
