# The effect tests build their levels with the level builder, their models with the model maker
# and the game's sounds with the sound maker (the client's bullet marks play them).
if(TARGET test_fx)
  target_link_libraries(test_fx PRIVATE zr_levelbuild zr_modelbuild zr_soundmake)
endif()
