# The game program itself is run by the start-up tests.
if(TARGET test_app)
  add_dependencies(test_app zrgame demo_level squad_level demo_sounds demo_data demo_textures demo_fonts demo_movies demo_icons demo_models)
  target_link_libraries(test_app PRIVATE zr_texmake)
  target_link_libraries(test_app PRIVATE zr_moviemake)
  # A guest's link that loses datagrams: the transport tests' proxy.
  target_sources(test_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../net/LossyProxy.cpp)
  target_compile_definitions(test_app PRIVATE ZR_GAME_PROGRAM="$<TARGET_FILE:zrgame>"
    ZR_DEMO_DATA="${CMAKE_BINARY_DIR}/data" ZR_RESOURCE_FOLDER="${CMAKE_BINARY_DIR}/bin/res"
    ZR_HOSTILE_SERVER_SCRIPT="${CMAKE_SOURCE_DIR}/tests/game/peer/hostile_server.py"
    ZR_RDP_PEER_DIR="${CMAKE_SOURCE_DIR}/tests/net")
endif()
# The HUD reads the game server and client: their neighbours that have not come yet are the game
# tests' definitions (tests/game/Extra.cmake, read after this file).
function(zr_link_app_game_tests)
  if(TARGET test_app AND TARGET zr_gametest)
    target_sources(test_app PRIVATE ${ZR_GAME_TEST_CLASSES})
    target_link_libraries(test_app PRIVATE zr_gametest)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zr_link_app_game_tests)
