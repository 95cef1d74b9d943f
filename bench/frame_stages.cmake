# Timed tool run: where each scene's frame goes, stage by stage, in wall
# time and CPU (every thread, and the calling thread).
add_executable(frame_stages ${CMAKE_CURRENT_LIST_DIR}/frame_stages.cpp)
target_link_libraries(frame_stages PRIVATE vorlix_bench_support vorlix_engine)
