# Encode speed of the video writer at 1920 x 1080, to set against the
# render speed of an export.
add_executable(export_encode ${CMAKE_CURRENT_LIST_DIR}/export_encode.cpp)
target_link_libraries(export_encode PRIVATE vorlix_engine)
