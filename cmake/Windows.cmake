# The Windows builds, 32-bit and 64-bit: vorsum.com, its unit tests and the end-to-end suite run
# under Wine.

# Which of the two this tree builds, 32 or 64: the zip's name and README.txt, and the Wine suite.
math(EXPR VORSUM_WINDOWS_BITS "${CMAKE_SIZEOF_VOID_P} * 8")

# The Wine wrapper named by the toolchain's CMAKE_CROSSCOMPILING_EMULATOR, with a prefix of the
# build tree's own and the toolchain's loader. Only running needs Wine: a build for the zip alone
# finds none and keeps the bare name.
set(VORSUM_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
if(NOT VORSUM_WINE_LOADER)
  set(VORSUM_WINE_LOADER wine)
endif()
find_program(VORSUM_WINE NAMES ${VORSUM_WINE_LOADER} PATHS /usr/lib/wine NO_CACHE)
if(NOT VORSUM_WINE)
  set(VORSUM_WINE ${VORSUM_WINE_LOADER})
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
  @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)

# The name its usage line gives; the runtime must pass wildcards through unexpanded. NoGlob.cpp
# goes into the executable itself: from a library the runtime's own default would win.
set_target_properties(vorsum PROPERTIES OUTPUT_NAME vorsum SUFFIX .com)
target_sources(vorsum PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/windows/NoGlob.cpp)
# vorcheck.com alike: its pattern reaches it as typed.
set_target_properties(vorcheck PROPERTIES OUTPUT_NAME vorcheck SUFFIX .com)
target_sources(vorcheck PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/windows/NoGlob.cpp)

# The application manifest makes UTF-8 the active code page, so the ANSI calls carry every name.
set(VORSUM_MANIFEST_RC ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/windows/Manifest.rc)
set_source_files_properties(${VORSUM_MANIFEST_RC} PROPERTIES
  OBJECT_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/windows/vorsum.manifest)
target_sources(vorsum PRIVATE ${VORSUM_MANIFEST_RC})
target_sources(vorcheck PRIVATE ${VORSUM_MANIFEST_RC})

# GoogleTest built for the target from Debian's source package.
if(VORSUM_BUILD_TESTS AND NOT TARGET GTest::gtest)
  set(VORSUM_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for the target")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # It defines GTest::gtest and GTest::gtest_main itself.
  add_subdirectory(${VORSUM_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

if(VORSUM_BUILD_TESTS)
  # A tool built with a test's hooks (the arguments after library), whose definitions come before
  # the library's, which the linker then leaves out.
  function(vorsum_add_hooked_tool name main library)
    list(TRANSFORM ARGN PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE hooks)
    add_executable(${name}
      ${CMAKE_CURRENT_SOURCE_DIR}/${main}
      ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/windows/NoGlob.cpp
      ${VORSUM_MANIFEST_RC}
      ${hooks})
    target_link_libraries(${name} PRIVATE ${library})
    set_target_properties(${name} PROPERTIES SUFFIX .com)
  endfunction()
  # The tool as the cut test runs it: the same program, with a hook before each view is read that
  # lets the host test cut the file at that moment (tests/wine/target/CutHandshake.cpp), and views
  # of 1 MiB (CutViewSpan.cpp), so that a cut can fall in a later view.
  vorsum_add_hooked_tool(vorsum_cut_test src/driver/main.cpp vorsum_driver
    tests/wine/target/CutHandshake.cpp tests/wine/target/CutViewSpan.cpp)
  # The tools whose clock moves only as views are read (tests/progress/SlowReads.cpp): the console
  # tests' long runs, with the progress line.
  vorsum_add_hooked_tool(vorsum_progress_probe src/driver/main.cpp vorsum_driver tests/progress/SlowReads.cpp)
  vorsum_add_hooked_tool(vorcheck_progress_probe src/check/main.cpp vorsum_check tests/progress/SlowReads.cpp)
  # What the console test asks of the console after each run.
  add_executable(vorsum_console_probe
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/target/ShowConsoleCodePage.cpp)
  target_link_libraries(vorsum_console_probe PRIVATE vorsum_platform)

  include(${CMAKE_CURRENT_LIST_DIR}/HostTests.cmake)
endif()
