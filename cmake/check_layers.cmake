# Fails the build when a source file includes a header from a layer above
# its own. Run by the build itself (see the vorlix_layer_check target), so an upward
# include stops the build before anything compiles against it.
#
#   cmake -DROOT=<source dir> -DSTAMP=<file> -P check_layers.cmake
#
# Layers, lowest first; folders on one line are peers and may not include
# each other either. A path that climbs out of its folder ("../") is refused
# too, since it would slip past the check.
set(layer_0 platform common)
set(layer_1 core)
set(layer_2 audio assets postfx fx)
set(layer_3 timeline)
set(layer_4 scenes)
set(layer_5 tools)
set(layer_6 shell)

foreach(level RANGE 0 6)
  foreach(dir ${layer_${level}})
    set(rank_${dir} ${level})
  endforeach()
endforeach()

set(faults "")
foreach(level RANGE 0 6)
  foreach(dir ${layer_${level}})
    file(GLOB_RECURSE sources "${ROOT}/${dir}/*.h" "${ROOT}/${dir}/*.cpp" "${ROOT}/${dir}/*.c")
    foreach(source ${sources})
      file(STRINGS "${source}" climbs REGEX "^[ \t]*#[ \t]*include[ \t]*\"\\.\\./")
      if(climbs)
        file(RELATIVE_PATH shown "${ROOT}" "${source}")
        string(APPEND faults "  ${shown} includes a path that starts with ../: name the folder instead\n")
      endif()
      file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
      foreach(line ${includes})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*" "\\1" target "${line}")
        if(target STREQUAL dir OR NOT DEFINED rank_${target})
          continue()
        endif()
        if(NOT rank_${target} LESS level)
          file(RELATIVE_PATH shown "${ROOT}" "${source}")
          string(APPEND faults "  ${shown} includes ${target}/: ${dir} may only include layers below it\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Upward include across layers:\n${faults}")
endif()
file(WRITE "${STAMP}" "layers ok\n")
