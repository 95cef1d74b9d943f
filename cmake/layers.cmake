# The engine's layers, lowest first. Folders of one level are peers: none
# may include another. Read by the build (CMakeLists.txt) for each layer's
# include folder and by the include check (check_layers.cmake).
set(VORLIX_LAYER_LEVELS 0 1 2 3 4 5 6)
set(vorlix_level_0 platform common)
set(vorlix_level_1 core)
set(vorlix_level_2 audio assets postfx fx)
set(vorlix_level_3 timeline)
set(vorlix_level_4 scenes)
set(vorlix_level_5 tools)
set(vorlix_level_6 shell)

set(VORLIX_LAYER_DIRS "")
foreach(level ${VORLIX_LAYER_LEVELS})
  foreach(dir ${vorlix_level_${level}})
    set(vorlix_rank_${dir} ${level})
    list(APPEND VORLIX_LAYER_DIRS ${dir})
  endforeach()
endforeach()
