# The game program itself is run by the start-up tests.
if(TARGET test_app)
  add_dependencies(test_app zrgame)
  target_compile_definitions(test_app PRIVATE ZR_GAME_PROGRAM="$<TARGET_FILE:zrgame>")
endif()
