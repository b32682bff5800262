# g++ lays the 160 steps out in source order, the whole left line before the right one, so the
# two independent chains run one after the other. Its pre-register-allocation scheduler, given a
# region as large as Compress and the pressure model that keeps it within the sixteen registers,
# interleaves them instead. Tuning only: the code still runs on any x86-64 (or i686).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(VORSUM_DIGEST_TUNING -fschedule-insns -fsched-pressure --param=sched-pressure-algorithm=2
    --param=max-sched-region-insns=4000 --param=max-pending-list-length=2000
    --param=max-sched-ready-insns=2000)
  # With eight registers for ten working variables the allocator reuses the few registers it has
  # back to back; renaming them afterwards breaks those false dependences between the two lines'
  # steps: measured 2-3% faster on i686 (bench/README.md), so only there.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    list(APPEND VORSUM_DIGEST_TUNING -frename-registers)
  endif()
  set_source_files_properties(${PROJECT_SOURCE_DIR}/src/digest/Ripemd160.cpp PROPERTIES
    COMPILE_OPTIONS "${VORSUM_DIGEST_TUNING}")
endif()
