# Debian's usual hardening for the native Release build, the one the .deb is made from: fortified
# C library calls, stack protector, read-only relocations bound at start-up, position-independent
# executable. Other builds keep their flags: the sanitizers do their own checking, and
# _FORTIFY_SOURCE needs an optimizing build. Windows (MinGW) has none of these in this form.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang"
   OR VORSUM_SANITIZE)
  return()
endif()

set(vorsum_release $<CONFIG:Release>)
# A level given in the flags (dpkg-buildflags' CPPFLAGS, say) is kept, not redefined.
if(NOT "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_RELEASE}" MATCHES "_FORTIFY_SOURCE")
  add_compile_definitions($<${vorsum_release}:_FORTIFY_SOURCE=2>)
endif()
# -fPIE, not -fPIC for the static libraries too: code that ends up in an executable may assume
# that no symbol is interposed, so the engine keeps its inlining.
add_compile_options($<${vorsum_release}:-fstack-protector-strong> $<${vorsum_release}:-fPIE>)
add_link_options($<${vorsum_release}:LINKER:-z,relro,-z,now>
  $<$<AND:${vorsum_release},$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>>:-pie>)
