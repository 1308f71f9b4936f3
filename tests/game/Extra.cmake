# The game tests build their levels with the level builder.
if(TARGET test_game)
  target_link_libraries(test_game PRIVATE zr_levelbuild)
endif()
