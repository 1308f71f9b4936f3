# The game tests' support (harness, data home, test entity classes, and the test definitions of
# the neighbouring parts that have not come yet), shared by the tests, the test program
# game_node, the game fuzz targets and the protocol benchmark.
file(GLOB zr_gametest_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/support/*.cpp)
add_library(zr_gametest STATIC ${zr_gametest_sources} ${CMAKE_CURRENT_LIST_DIR}/GameTestClasses.cpp)
target_link_libraries(zr_gametest PUBLIC zr zr_testsupport zr_levelbuild GTest::gtest)
target_include_directories(zr_gametest PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/..)
if(TARGET test_game)
  target_link_libraries(test_game PRIVATE zr_gametest)
endif()
