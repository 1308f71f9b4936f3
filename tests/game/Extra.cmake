# The game tests' support (harness, data home, test entity classes, and the test definitions of
# the neighbouring parts that have not come yet), shared by the tests, the test program
# game_node, the game fuzz targets and the protocol benchmark.
# An object library: the test definitions stand in for parts of the engine library, so they must
# be in every link whatever the order of the archives. GameTestClasses.cpp is among the test
# program's own sources; the other users add it (ZR_GAME_TEST_CLASSES).
file(GLOB zr_gametest_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/support/*.cpp)
add_library(zr_gametest OBJECT ${zr_gametest_sources})
zr_test_code(zr_gametest)
target_link_libraries(zr_gametest PUBLIC zr_app zr_testrender zr_levelbuild zr_modelbuild GTest::gtest)
set(ZR_GAME_TEST_CLASSES ${CMAKE_CURRENT_LIST_DIR}/GameTestClasses.cpp CACHE INTERNAL "")
target_include_directories(zr_gametest PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/..)
if(TARGET test_game)
  target_link_libraries(test_game PRIVATE zr_gametest)
  # The snapshots' convergence test runs the client through the transport tests' lossy proxy.
  target_sources(test_game PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../net/LossyProxy.cpp)
endif()

# The test program game_node: either end of a game, headless (see GameNode.cpp). It plays on the
# demo level of the build's data folder unless told another.
add_executable(game_node ${CMAKE_CURRENT_LIST_DIR}/GameNode.cpp ${ZR_GAME_TEST_CLASSES})
target_link_libraries(game_node PRIVATE zr_gametest)
target_compile_definitions(game_node PRIVATE ZR_GAME_NODE=1 ZR_GAME_NODE_DATA="${CMAKE_BINARY_DIR}/data")
add_dependencies(game_node demo_level)
if(TARGET test_game)
  add_dependencies(test_game game_node)
  target_compile_definitions(test_game PRIVATE ZR_GAME_NODE_PROGRAM="$<TARGET_FILE:game_node>"
    ZR_GAME_PEER_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/peer/game_peer.py"
    ZR_RDP_PEER_DIR="${CMAKE_CURRENT_LIST_DIR}/../net")
endif()

# The protocol, snapshot and game-message benchmarks run the game server and client with the same
# support; the bench folder is read after this one.
function(zr_link_game_protocol_bench)
  foreach(b GameProtocolBench GameSnapshotBench GameMessagesBench)
    if(TARGET bench_${b} AND TARGET zr_gametest)
      target_sources(bench_${b} PRIVATE ${ZR_GAME_TEST_CLASSES})
      target_link_libraries(bench_${b} PRIVATE zr_gametest)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zr_link_game_protocol_bench)

# The level loading tests also load the built demo level, the bot tests the arena; the overlay
# tests draw the demo overlay with the demo fonts.
if(TARGET test_game)
  add_dependencies(test_game demo_level arena_level demo_data demo_fonts)
  target_compile_definitions(test_game PRIVATE ZR_DEMO_DATA="${CMAKE_BINARY_DIR}/data")
endif()

# The client's sound tests play the sound maker's files.
if(TARGET test_game)
  target_link_libraries(test_game PRIVATE zr_soundmake)
endif()
