# The world tests build their levels with the level builder and run the levelbuild program.
if(TARGET test_world)
  target_link_libraries(test_world PRIVATE zr_levelbuild zr_modelbuild)
  target_compile_definitions(test_world PRIVATE ZR_LEVELBUILD_EXE="$<TARGET_FILE:levelbuild>")
  add_dependencies(test_world levelbuild)
endif()
# The pixel tests draw the demo description's level with the demo data's shaders and textures.
if(TARGET test_world)
  add_dependencies(test_world demo_data demo_textures)
  target_compile_definitions(test_world PRIVATE ZR_DEMO_DATA="${CMAKE_BINARY_DIR}/data"
    ZR_DEMO_DESCRIPTION="${CMAKE_SOURCE_DIR}/tools/levelbuild/demo.lvl")
endif()
