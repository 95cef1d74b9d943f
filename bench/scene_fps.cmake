# Timed tool run: every scene of the show at 1920 x 1080 through each set of
# drawing paths, beside the reference glow composite alone.
# Given a folder holding the show's ./data.
add_executable(scene_fps ${CMAKE_CURRENT_LIST_DIR}/scene_fps.cpp)
target_link_libraries(scene_fps PRIVATE vorlix_bench_support vorlix_engine)
