# The game's characters in the logic tests load the models of the model maker.
if(TARGET test_logic)
  target_link_libraries(test_logic PRIVATE zr_modelbuild)
endif()
