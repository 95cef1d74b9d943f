# Timed tool run: the glow composite at 1920 x 1080 through each of its
# drawing paths, side by side. Needs no display.
add_executable(glow_paths_bench ${CMAKE_CURRENT_LIST_DIR}/glow_paths.cpp)
target_link_libraries(glow_paths_bench PRIVATE vorlix_bench_support vorlix_engine)
