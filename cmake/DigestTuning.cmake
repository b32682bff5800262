# g++ lays the 160 steps out in source order, the whole left line before the right one, so the
# two independent chains run one after the other. Its pre-register-allocation scheduler, given a
# region as large as Compress and the pressure model that keeps it within the sixteen registers,
# interleaves them instead. Tuning only: the code still runs on any x86-64.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(${PROJECT_SOURCE_DIR}/src/digest/Ripemd160.cpp PROPERTIES
    COMPILE_OPTIONS "-fschedule-insns;-fsched-pressure;--param=sched-pressure-algorithm=2;--param=max-sched-region-insns=4000;--param=max-pending-list-length=2000;--param=max-sched-ready-insns=2000")
endif()
