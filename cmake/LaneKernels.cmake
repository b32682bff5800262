# The lanes engine's kernels, one file per instruction set, each compiled for that set alone, so
# the program still runs on a CPU that has neither: the choice is made at run time
# (src/digest/EngineTable.cpp), never by a global -mavx2. An engine is added in its table
# (src/digest/EngineTable.cpp): name, lanes, kernel, feature test; here only its file's options.
set(VORSUM_LANE_KERNELS ${PROJECT_SOURCE_DIR}/src/digest/Ripemd160Avx2.cpp
  ${PROJECT_SOURCE_DIR}/src/digest/Ripemd160Avx512.cpp)
set(VORSUM_KERNEL_OPTIONS_Avx2 -mavx2)
set(VORSUM_KERNEL_OPTIONS_Avx512 -mavx512f)
# g++ 12's AVX-512 intrinsics pass a deliberately undefined vector as the unused merge source and
# then warn that it may be used uninitialized (fixed in g++ 13).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND VORSUM_KERNEL_OPTIONS_Avx512 -Wno-maybe-uninitialized)
endif()
foreach(set Avx2 Avx512)
  set(options ${VORSUM_KERNEL_OPTIONS_${set}})
  # MinGW's g++ keeps the Windows stack's 16-byte alignment and still spills 32- and 64-byte
  # registers with aligned moves, which fault: the assembler turns those into unaligned moves.
  if(WIN32)
    list(APPEND options -Wa,-muse-unaligned-vector-move)
  endif()
  set_source_files_properties(${PROJECT_SOURCE_DIR}/src/digest/Ripemd160${set}.cpp PROPERTIES
    COMPILE_OPTIONS "${options}")
endforeach()
