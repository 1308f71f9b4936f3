# The world tests build their levels with the level builder and run the levelbuild program.
if(TARGET test_world)
  target_link_libraries(test_world PRIVATE zr_levelbuild zr_modelbuild)
  target_compile_definitions(test_world PRIVATE ZR_LEVELBUILD_EXE="$<TARGET_FILE:levelbuild>")
  add_dependencies(test_world levelbuild)
endif()
