# The model tests make their models with the model maker and a level with brush models with the
# level builder, in-process.
if(TARGET test_model)
  target_link_libraries(test_model PRIVATE zr_modelbuild zr_levelbuild)
endif()
