# The Windows build's tests: the engine's tests that need no child process,
# built from the shared sources (GL-free ones, and the image files on WGL),
# plus the Windows platform layer's own. CTest runs them through CMAKE_CROSSCOMPILING_EMULATOR (Wine). The
# real program is tested from outside by tests/windows/run.sh.
set(_tests ${CMAKE_CURRENT_LIST_DIR}/..)

add_library(vorlix_testsupport STATIC ${_tests}/support/test_support_win32.cpp ${_tests}/support/test_files.cpp
  ${_tests}/support/test_context.cpp)
target_include_directories(vorlix_testsupport PUBLIC ${_tests})
target_link_libraries(vorlix_testsupport PUBLIC vorlix_engine GTest::gtest)
target_compile_definitions(vorlix_testsupport PRIVATE
  VORLIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  VORLIX_BINARY_DIR="${PROJECT_BINARY_DIR}")
target_compile_options(vorlix_testsupport PUBLIC -include ${CMAKE_CURRENT_LIST_DIR}/posix_compat.h)

# The data tool's library is not built for Windows; its encoder is.
add_library(vorlix_oggfixture STATIC ${_tests}/audio/ogg_fixture.cpp ${PROJECT_SOURCE_DIR}/tools/vorbis_writer.cpp)
target_link_libraries(vorlix_oggfixture PUBLIC PkgConfig::VORBIS vorlix_warnings)
target_include_directories(vorlix_oggfixture PUBLIC ${_tests}/audio ${PROJECT_SOURCE_DIR})
target_compile_options(vorlix_oggfixture PRIVATE -include ${CMAKE_CURRENT_LIST_DIR}/posix_compat.h)

# vorlix_win_test(NAME SOURCES a.cpp [GL] [LIBS x] [EXCLUDE Suite.Test:...])
#   EXCLUDE leaves out the cases that end a child process (no fork here);
#   GL marks a test that makes a GL context (run.sh runs them on Xvfb).
function(vorlix_win_test name)
  cmake_parse_arguments(T "GL" "EXCLUDE" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE vorlix_testsupport vorlix_engine GTest::gtest GTest::gtest_main ${T_LIBS})
  set(wd ${CMAKE_CURRENT_BINARY_DIR}/wd/${name})
  file(MAKE_DIRECTORY ${wd})
  set(args)
  if(T_EXCLUDE)
    set(args --gtest_filter=-${T_EXCLUDE})
  endif()
  add_test(NAME ${name} COMMAND ${name} ${args} WORKING_DIRECTORY ${wd})
  if(T_GL)
    set_tests_properties(${name} PROPERTIES LABELS gl TIMEOUT 900)
  else()
    set_tests_properties(${name} PROPERTIES LABELS nogl TIMEOUT 300)
  endif()
endfunction()

vorlix_win_test(platform_win32 SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_win32_test.cpp)
vorlix_win_test(keytrack_test SOURCES ${_tests}/keytrack/keytrack_test.cpp)
vorlix_win_test(font_table SOURCES ${_tests}/font/font_table_test.cpp)
vorlix_win_test(options SOURCES ${_tests}/options/options_test.cpp)
vorlix_win_test(common_text SOURCES ${_tests}/common/text_test.cpp)
vorlix_win_test(foundation_sync_file SOURCES ${_tests}/foundation/sync_file_test.cpp
  EXCLUDE SyncFile.ControllerLoadEndsWithAFatalErrorNamingTheFile)
vorlix_win_test(foundation_capture SOURCES ${_tests}/foundation/capture_test.cpp)
vorlix_win_test(audio_mixer_test SOURCES ${_tests}/audio/mixer_test.cpp LIBS vorlix_oggfixture)
vorlix_win_test(audio_heard_clock_test SOURCES ${_tests}/audio/heard_clock_test.cpp)
vorlix_win_test(check3ds_test SOURCES ${_tests}/check3ds/check3ds_test.cpp ${PROJECT_SOURCE_DIR}/tools/fixture3ds.cpp
  LIBS lib3ds::lib3ds
  EXCLUDE Check3ds.DamagedCopiesAreRefusedOrLoadWithoutCrashing:Check3ds.ManySmoothedFacesAroundOnePointAreAcceptedAndCutCopiesRefused)
# Images through the Windows build's DevIL (1.8.0); needs VORLIX_SHOW_DATA.
vorlix_win_test(assets_image_files GL SOURCES ${_tests}/assets/image_files_test.cpp)
target_include_directories(assets_image_files PRIVATE ${_tests}/assets)
vorlix_win_test(assets_bmp_v4v5 SOURCES ${_tests}/assets/bmp_v4v5_test.cpp)
target_include_directories(assets_bmp_v4v5 PRIVATE ${_tests}/assets)
