# The menus' tests run the real hosts on the build's data (the skin, the fonts, the menu sounds
# and the shader scripts), on the toolkit tests' ground (the fixture, the sound tests' recording
# driver).
if(TARGET test_menu)
  target_sources(test_menu PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui/UiTestSupport.cpp
    ${CMAKE_SOURCE_DIR}/tests/ui/UiTestHost.cpp ${CMAKE_SOURCE_DIR}/tests/sound/RecordingDriver.cpp)
  target_include_directories(test_menu PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/ui
    ${CMAKE_SOURCE_DIR}/tests/sound)
  target_link_libraries(test_menu PRIVATE zr_texmake zr_soundmake)
  add_dependencies(test_menu demo_data demo_fonts demo_sounds demo_textures ui_textures)
  target_compile_definitions(test_menu PRIVATE ZR_DEMO_DATA="${CMAKE_BINARY_DIR}/data"
    ZR_UI_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/ui/data" ZR_MENU_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
endif()
