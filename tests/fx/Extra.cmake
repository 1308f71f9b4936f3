# The effect tests build their levels with the level builder and their models with the model
# maker.
if(TARGET test_fx)
  target_link_libraries(test_fx PRIVATE zr_levelbuild zr_modelbuild)
endif()
