# Timed run of the data tool: the whole show data set must be made in well
# under a minute. `cmake --build build --target bench_data_make`
add_custom_target(bench_data_make
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${PROJECT_BINARY_DIR}/bench-data
  COMMAND ${CMAKE_COMMAND} -E time $<TARGET_FILE:vorlix-data> make ${PROJECT_BINARY_DIR}/bench-data
  DEPENDS vorlix-data
  USES_TERMINAL)
