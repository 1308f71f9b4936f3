# The model tests make their models with the model maker, in-process.
if(TARGET test_model)
  target_link_libraries(test_model PRIVATE zr_modelbuild)
endif()
