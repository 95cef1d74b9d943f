# Sync reports against the moment their clicks are heard, through a real
# sound server (bench/heard_sync.sh starts one) and on the silent output.
add_executable(heard_sync_bench
  ${CMAKE_CURRENT_LIST_DIR}/heard_sync.cpp
  ${PROJECT_SOURCE_DIR}/tests/audio/ogg_fixture.cpp)
target_include_directories(heard_sync_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/audio)
target_link_libraries(heard_sync_bench PRIVATE vorlix_bench_support vorlix_datalib)
