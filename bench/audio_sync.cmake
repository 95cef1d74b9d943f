# Sync-point timing of the audio layer on the fallback output.
add_executable(audio_sync_bench
  ${CMAKE_CURRENT_LIST_DIR}/audio_sync.cpp
  ${PROJECT_SOURCE_DIR}/tests/audio/ogg_fixture.cpp)
target_include_directories(audio_sync_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/audio)
target_link_libraries(audio_sync_bench PRIVATE vorlix_bench_support vorlix_datalib)
