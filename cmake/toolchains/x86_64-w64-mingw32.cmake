# 64-bit Windows from Debian's g++-mingw-w64-x86-64; tests run under Wine's 64-bit loader.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VORSUM_MINGW_PREFIX x86_64-w64-mingw32)
# Package wine64; Debian keeps the loader off PATH.
set(VORSUM_WINE_LOADER wine64)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)
