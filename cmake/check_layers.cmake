# Fails the build when a source file includes a header from a layer above
# its own, or from a peer. Run by the build itself (see the
# vorlix_layer_check target), so such an include stops the build before
# anything compiles against it.
#
#   cmake -DROOT=<source dir> -DSTAMP=<file> -P check_layers.cmake
#
# Every spelling counts: "dir/x.h" and <dir/x.h> reach the folder they
# name. A path with ".." in it is read as the compiler resolves it (a
# leading "../" beside the including file, any other from the source root)
# and refused even where it lands in an allowed layer, since it hides the
# folder it reaches.
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

set(include_line "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"]")
set(faults "")
foreach(dir ${VORLIX_LAYER_DIRS})
  set(level ${vorlix_rank_${dir}})
  file(GLOB_RECURSE sources "${ROOT}/${dir}/*.h" "${ROOT}/${dir}/*.cpp" "${ROOT}/${dir}/*.c")
  foreach(source ${sources})
    file(RELATIVE_PATH shown "${ROOT}" "${source}")
    get_filename_component(beside "${shown}" DIRECTORY)
    file(STRINGS "${source}" includes REGEX "${include_line}")
    foreach(line ${includes})
      string(REGEX MATCH "${include_line}" found "${line}")
      set(quote "${CMAKE_MATCH_1}")
      set(path "${CMAKE_MATCH_2}")
      if(quote STREQUAL "<")
        set(as "<${path}>")
      else()
        set(as "\"${path}\"")
      endif()
      set(reached "${path}")
      set(climbs FALSE)
      if(path MATCHES "(^|/)\\.\\.(/|$)")
        set(climbs TRUE)
        if(quote STREQUAL "\"" AND path MATCHES "^\\.\\./")
          set(reached "${beside}/${path}")
        endif()
        cmake_path(SET reached NORMALIZE "${reached}")
      endif()
      set(spelled "")
      if(NOT reached STREQUAL path OR quote STREQUAL "<")
        set(spelled " (as ${as})")
      endif()
      string(REGEX MATCH "^[^/]+/" top "${reached}")
      string(REGEX REPLACE "/$" "" target "${top}")
      if(target AND NOT target STREQUAL dir AND DEFINED vorlix_rank_${target}
         AND NOT vorlix_rank_${target} LESS level)
        string(APPEND faults "  ${shown} includes ${target}/${spelled}: ${dir} may only include layers below it\n")
      elseif(climbs)
        string(APPEND faults "  ${shown} includes ${as}, a path with ../ in it: name the folder instead\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes that break the layering:\n${faults}")
endif()
file(WRITE "${STAMP}" "layers ok\n")
