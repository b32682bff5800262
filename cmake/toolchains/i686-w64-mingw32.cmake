# 32-bit Windows, the historic target, from Debian's g++-mingw-w64-i686; tests run under Wine.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VORSUM_MINGW_PREFIX i686-w64-mingw32)
# Debian's wine runs 32-bit programs with its 32-bit loader (package wine32).
set(VORSUM_WINE_LOADER wine)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)
