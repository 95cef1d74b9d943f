# What the benchmarks share: clock, window, image libraries, music level.
add_library(vorlix_bench_support STATIC ${CMAKE_CURRENT_LIST_DIR}/bench_support.cpp)
target_link_libraries(vorlix_bench_support PUBLIC vorlix_engine)
