# The toolkit's tests run on the build's data (the interface fonts, the gallery skin, the tones
# and the shader scripts) and on their own text files, with the sound tests' recording driver.
if(TARGET test_ui)
  target_sources(test_ui PRIVATE ${CMAKE_SOURCE_DIR}/tests/sound/RecordingDriver.cpp)
  target_include_directories(test_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/sound)
  target_link_libraries(test_ui PRIVATE zr_texmake)
  add_dependencies(test_ui demo_data demo_fonts demo_sounds ui_textures demo_models)
  target_compile_definitions(test_ui PRIVATE ZR_DEMO_DATA="${CMAKE_BINARY_DIR}/data"
    ZR_UI_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
endif()

# The gallery: every widget of the toolkit on the screen, driven by real input (a test-support
# program, built with the tests).
add_executable(ui_gallery ${CMAKE_CURRENT_LIST_DIR}/gallery/UiGallery.cpp ${CMAKE_CURRENT_LIST_DIR}/UiTestHost.cpp)
zr_link_layers(ui_gallery ui)
target_link_libraries(ui_gallery PRIVATE PkgConfig::SDL2)
target_include_directories(ui_gallery PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(ui_gallery PRIVATE ZR_DEMO_DATA="${CMAKE_BINARY_DIR}/data"
  ZR_UI_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
add_dependencies(ui_gallery demo_data demo_fonts demo_sounds ui_textures demo_models)
if(TARGET test_ui)
  add_dependencies(test_ui ui_gallery)
  target_compile_definitions(test_ui PRIVATE ZR_UI_GALLERY="$<TARGET_FILE:ui_gallery>")
endif()
