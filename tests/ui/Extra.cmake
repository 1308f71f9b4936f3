# The toolkit's tests run on the build's data (the interface fonts, the gallery skin, the tones
# and the shader scripts) and on their own text files, with the sound tests' recording driver.
if(TARGET test_ui)
  target_sources(test_ui PRIVATE ${CMAKE_SOURCE_DIR}/tests/sound/RecordingDriver.cpp)
  target_include_directories(test_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/sound)
  target_link_libraries(test_ui PRIVATE zr_texmake)
  add_dependencies(test_ui demo_data demo_fonts demo_sounds ui_textures)
  target_compile_definitions(test_ui PRIVATE ZR_DEMO_DATA="${CMAKE_BINARY_DIR}/data"
    ZR_UI_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
endif()
