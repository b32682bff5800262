# CPack pre-build script of the .deb, run on its staging tree: gzips the manual pages and the
# changelog as Debian policy asks (-9: lintian wants the best compression; -n: no name or time
# stamp in the header, so the package is reproducible), after checking that the changelog's
# newest entry is of the version being packaged.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

file(GLOB_RECURSE changelogs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/*/changelog.Debian")
if(NOT changelogs)
  message(FATAL_ERROR "no share/doc/*/changelog.Debian in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
set(version "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
foreach(changelog IN LISTS changelogs)
  file(READ ${changelog} head LIMIT 256)
  string(REGEX MATCH "^[^\n]*" newest "${head}")
  if(NOT newest MATCHES "^${CPACK_PACKAGE_NAME} \\(${version}\\) ")
    message(FATAL_ERROR "the changelog's newest entry is '${newest}', not of version ${version}: "
      "add an entry to packaging/debian/changelog")
  endif()
endforeach()

find_program(VORSUM_GZIP gzip REQUIRED)
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man*/*.[1-9]")
foreach(file IN LISTS pages changelogs)
  execute_process(COMMAND ${VORSUM_GZIP} -9nf ${file} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${file} failed: ${status}")
  endif()
endforeach()
