# Timed tool run: the export's encoder presets and CRFs and its colour
# conversion on the show's own frames (bench/export_quality.sh measures the
# pictures kept).
add_executable(export_quality ${CMAKE_CURRENT_LIST_DIR}/export_quality.cpp)
target_link_libraries(export_quality PRIVATE vorlix_bench_support vorlix_engine)
