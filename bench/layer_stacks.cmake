# Timed tool run: the layered scenes at 1920 x 1080 with their cloud and
# smoke stacks drawn through each path. Given a folder
# holding the show's ./data.
add_executable(layer_stacks_bench ${CMAKE_CURRENT_LIST_DIR}/layer_stacks.cpp)
target_link_libraries(layer_stacks_bench PRIVATE vorlix_bench_support vorlix_engine)
