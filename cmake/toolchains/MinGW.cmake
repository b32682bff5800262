# What both Windows toolchains share: Debian's MinGW-w64 cross compiler named by
# VORSUM_MINGW_PREFIX, a static runtime, and Wine (VORSUM_WINE_LOADER) to run what it builds.
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread model: GoogleTest needs the full <mutex>; the tool itself uses no threads.
# GoogleTest's project also enables C.
find_program(CMAKE_C_COMPILER NAMES ${VORSUM_MINGW_PREFIX}-gcc-posix ${VORSUM_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${VORSUM_MINGW_PREFIX}-g++-posix ${VORSUM_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${VORSUM_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VORSUM_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime: the program must run on a Windows machine with nothing installed.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest runs every target binary through Wine; cmake/Windows.cmake writes the wrapper into the
# build tree, with a Wine prefix of its own there.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
