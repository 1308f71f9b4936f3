# The menu tests run the real hosts on the build's data (the skin, the fonts, the menu sounds and
# the shader scripts), on the toolkit tests' ground (tests/ui: the test host and the gallery skin,
# the sound tests' recording driver) and, for the game paths, on the game tests' support (harness,
# data home, test entity classes). The older twin dialog set's tests live in legacy/ (the layer
# rule takes tests/menu/*.cpp only).
file(GLOB zr_legacy_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/legacy/*.cpp)
if(NOT TARGET test_menu AND zr_legacy_tests)
  zr_layer_tests(menu ${zr_legacy_tests})
elseif(zr_legacy_tests)
  target_sources(test_menu PRIVATE ${zr_legacy_tests})
endif()
if(TARGET test_menu)
  target_sources(test_menu PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui/UiTestSupport.cpp
    ${CMAKE_SOURCE_DIR}/tests/ui/UiTestHost.cpp ${CMAKE_SOURCE_DIR}/tests/sound/RecordingDriver.cpp)
  target_include_directories(test_menu PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/ui
    ${CMAKE_SOURCE_DIR}/tests/sound ${CMAKE_CURRENT_LIST_DIR}/legacy)
  target_link_libraries(test_menu PRIVATE zr_texmake zr_soundmake)
  add_dependencies(test_menu demo_data demo_fonts demo_sounds demo_textures ui_textures
    legacy_textures demo_models demo_level)
  target_compile_definitions(test_menu PRIVATE ZR_DEMO_DATA="${CMAKE_BINARY_DIR}/data"
    ZR_UI_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/ui/data"
    ZR_MENU_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
  if(TARGET zr_gametest)
    target_sources(test_menu PRIVATE ${ZR_GAME_TEST_CLASSES})
    target_link_libraries(test_menu PRIVATE zr_gametest)
  endif()
endif()
# The media players' tests make their clips with the movie maker.
if(TARGET test_menu)
  target_link_libraries(test_menu PRIVATE zr_moviemake)
endif()

# The players on the screen: the intro movie through PlayMovie and a music file through the
# streamed music player (a test-support program, built with the tests).
add_executable(media_demo ${CMAKE_CURRENT_LIST_DIR}/media_demo/MediaDemo.cpp)
zr_link_layers(media_demo menu)
target_compile_definitions(media_demo PRIVATE ZR_DEMO_DATA="${CMAKE_BINARY_DIR}/data")
set_target_properties(media_demo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(media_demo demo_data demo_movies demo_sounds)
