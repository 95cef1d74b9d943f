# Timed tool run: a generated model through RyModel3DS::Render inside the
# glow capture at 1920 x 1080. Needs no display.
add_executable(model_render_bench ${CMAKE_CURRENT_LIST_DIR}/model_render.cpp)
target_link_libraries(model_render_bench PRIVATE vorlix_bench_support vorlix_engine vorlix_datalib)
