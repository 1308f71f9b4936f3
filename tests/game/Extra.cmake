# The game tests build their levels with the level builder.
if(TARGET test_game)
  target_link_libraries(test_game PRIVATE zr_levelbuild)
endif()
# The level loading tests also load the built demo level.
if(TARGET test_game)
  add_dependencies(test_game demo_level demo_data)
  target_compile_definitions(test_game PRIVATE ZR_DEMO_DATA="${CMAKE_BINARY_DIR}/data")
endif()
