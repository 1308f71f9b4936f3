# The character tests run on levels of the level builder with the demo and character models of
# the model maker, the game server's test support, and the model tests' helpers.
if(TARGET test_objects)
  target_sources(test_objects PRIVATE ${ZR_GAME_TEST_CLASSES}
    ${CMAKE_CURRENT_LIST_DIR}/../model/ModelTestSupport.cpp)
  target_link_libraries(test_objects PRIVATE zr_gametest zr_levelbuild zr_modelbuild)
  target_include_directories(test_objects PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../model)
endif()
