# Install rules and packages: the two programs, vorsum and vorcheck, and their manual pages (GNU
# layout), with Debian's copyright file and changelog, for a .deb on Linux; vorsum.com and
# vorcheck.com with a README.txt, the manuals as text (vorsum.txt, vorcheck.txt) and the licence
# (LICENSE.txt), all with CR LF line ends, in a zip for each Windows build.
#   native:  cpack -G DEB  --config build/CPackConfig.cmake      (or: cmake --build build --target package)
#   Windows: cpack -G ZIP  --config build-win/CPackConfig.cmake  (or: cmake --build build-win --target package)
#            the same in build-win64 for the 64-bit zip
# Packages land in <build tree>/packages.

include(GNUInstallDirs)

# The pages' version comes from the project() line, like the banner's.
set(vorsum_programs vorsum vorcheck)
foreach(program IN LISTS vorsum_programs)
  configure_file(man/${program}.1.in man/${program}.1 @ONLY)
endforeach()

if(WIN32)
  # The names the usage screens give; set here unless the Windows build already chose them.
  foreach(program IN LISTS vorsum_programs)
    get_target_property(VORSUM_SUFFIX ${program} SUFFIX)
    if(NOT VORSUM_SUFFIX)
      set_target_properties(${program} PROPERTIES SUFFIX ".com")
    endif()
  endforeach()

  # Windows has no man: the zip carries each page as text, rendered by the build host's groff.
  find_program(VORSUM_GROFF groff REQUIRED)
  set(vorsum_manual_texts "")
  foreach(program IN LISTS vorsum_programs)
    set(text ${CMAKE_CURRENT_BINARY_DIR}/packaging/${program}.txt)
    add_custom_command(OUTPUT ${text}
      COMMAND ${CMAKE_COMMAND} -DGROFF=${VORSUM_GROFF} -DPAGE=${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1
              -DTEXT=${text} -P ${CMAKE_CURRENT_LIST_DIR}/ManualText.cmake
      DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1 ${CMAKE_CURRENT_LIST_DIR}/ManualText.cmake
      COMMENT "Rendering the manual page as packaging/${program}.txt"
      VERBATIM)
    list(APPEND vorsum_manual_texts ${text})
  endforeach()
  add_custom_target(vorsum_manual_text ALL DEPENDS ${vorsum_manual_texts})

  configure_file(man/README-windows.txt.in packaging/README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE packaging/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(TARGETS ${vorsum_programs} RUNTIME DESTINATION . COMPONENT vorsum)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/README.txt ${vorsum_manual_texts}
    ${CMAKE_CURRENT_BINARY_DIR}/packaging/LICENSE.txt DESTINATION . COMPONENT vorsum)
else()
  install(TARGETS ${vorsum_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT vorsum)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/vorsum.1 ${CMAKE_CURRENT_BINARY_DIR}/man/vorcheck.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT vorsum)

  # The .deb's copyright file, in Debian's machine-readable form, with the licence of LICENSE;
  # it, the Debian changelog and the lintian overrides go into the package only, not into a plain
  # `cmake --install`.
  file(READ LICENSE vorsum_license)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" vorsum_copyright_line "${vorsum_license}")
  set(VORSUM_COPYRIGHT "${CMAKE_MATCH_1}")
  string(FIND "${vorsum_license}" "Permission is hereby granted" vorsum_terms_start)
  if(NOT VORSUM_COPYRIGHT OR vorsum_terms_start LESS 0)
    message(FATAL_ERROR "LICENSE holds no copyright line or no MIT terms")
  endif()
  # Continuation lines start with a blank; an empty line is written as " .".
  string(SUBSTRING "${vorsum_license}" ${vorsum_terms_start} -1 vorsum_terms)
  string(STRIP "${vorsum_terms}" vorsum_terms)
  string(REPLACE "\n\n" "\n.\n" vorsum_terms "${vorsum_terms}")
  string(REPLACE "\n" "\n " VORSUM_LICENSE_TEXT " ${vorsum_terms}")
  configure_file(packaging/debian/copyright.in packaging/copyright @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/copyright
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
  # A non-native version (1.0.0-1): lintian looks for changelog.Debian.gz. DebStaging.cmake
  # gzips it.
  install(FILES packaging/debian/changelog RENAME changelog.Debian
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES packaging/debian/lintian-overrides RENAME ${PROJECT_NAME}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT debian EXCLUDE_FROM_ALL)
endif()

set(CPACK_PACKAGE_NAME vorsum)
set(CPACK_PACKAGE_VENDOR "the vorsum developers")
set(CPACK_PACKAGE_CONTACT "vorsum developers <vorsum@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "list files with size, last-write time and RIPEMD-160 digest")
# Wrapped by hand: dpkg shows the lines as they stand.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "vorsum lists the files of one directory that match a Windows-style wildcard\n"
  "with their size, the local date and time of their last write and their\n"
  "RIPEMD-160 digest, one line per file, sorted by name. vorcheck checks a\n"
  "directory against such a saved listing, by name, size and digest, so that\n"
  "archives, downloads and copies can be checked later.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
# Only the tool's own files, whatever else the tree (tests, benchmarks, fetched libraries) installs.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};vorsum;/")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # One zip per Windows build, named by its word size.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  find_program(VORSUM_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(VORSUM_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 11)")
    # dpkg-shlibdeps finds liburing by itself; without it, the library the build linked, at
    # least of the version it was built against.
    if(VORSUM_HAVE_IO_URING)
      if(VORSUM_LIBURING_VERSION)
        string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", liburing2 (>= ${VORSUM_LIBURING_VERSION})")
      else()
        string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", liburing2")
      endif()
    endif()
  endif()
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")
  # Debian ships manual pages and changelogs gzipped; done in the staging tree so `cmake --install`
  # keeps vorsum.1.
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebStaging.cmake)
endif()

include(CPack)
