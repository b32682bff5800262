cmake_policy(SET CMP0057 NEW)
# Checks the sources against the layering that the libraries link by (src/CMakeLists.txt): a layer
# includes only its own headers and those of the layers below it, the layers above the platform
# only its portable headers (platform/*.h, never platform/posix/ or platform/windows/, which one of
# the two builds does not have), and only src/platform/ branches on the platform.
# Run as: cmake -DVORSUM_SOURCE_DIR=<repository> -P Layering.cmake
set(allowed_platform platform)
set(allowed_collections collections platform)
set(allowed_digest digest platform)
set(allowed_fileaccess fileaccess platform)
set(allowed_driver driver collections digest fileaccess platform)

set(failures "")
foreach(layer platform collections digest fileaccess driver)
  file(GLOB_RECURSE sources "${VORSUM_SOURCE_DIR}/src/${layer}/*.h" "${VORSUM_SOURCE_DIR}/src/${layer}/*.cpp")
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH shown "${VORSUM_SOURCE_DIR}" "${source}")
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" header "${line}")
      string(REGEX MATCH "^[^/]+/" folder "${header}")
      string(REPLACE "/" "" folder "${folder}")
      if(folder STREQUAL "")
        # A generated header, such as the version.
        continue()
      endif()
      if(NOT folder IN_LIST allowed_${layer})
        string(APPEND failures "  ${shown}: includes ${header}, above the ${layer} layer\n")
      elseif(NOT layer STREQUAL "platform" AND header MATCHES "^platform/(posix|windows)/")
        string(APPEND failures "  ${shown}: includes ${header}, one half of the platform layer\n")
      endif()
    endforeach()
    if(NOT layer STREQUAL "platform")
      file(STRINGS "${source}" branches REGEX "^[ \t]*#[ \t]*(if|elif|ifdef|ifndef).*(_WIN32|WIN32|__linux__|__unix__|_POSIX)")
      foreach(line IN LISTS branches)
        string(APPEND failures "  ${shown}: branches on the platform: ${line}\n")
      endforeach()
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "The layering does not hold:\n${failures}")
endif()
