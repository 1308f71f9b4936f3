# The character tests run on levels of the level builder with the demo and character models of
# the model maker, the game server's test support, and the model tests' helpers.
if(TARGET test_objects)
  target_sources(test_objects PRIVATE ${ZR_GAME_TEST_CLASSES}
    ${CMAKE_CURRENT_LIST_DIR}/../model/ModelTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../sound/RecordingDriver.cpp)
  target_link_libraries(test_objects PRIVATE zr_gametest zr_levelbuild zr_modelbuild zr_soundmake)
  # The squad's radio voices play on the sound tests' recording driver.
  target_include_directories(test_objects PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../model
    ${CMAKE_CURRENT_LIST_DIR}/../sound)
endif()

# The character benchmark runs on the same scene; the bench folder is read after this one.
function(zr_link_character_bench)
  foreach(b CharacterBench WeaponBench WorldLightsBench ExplosivesBench AiBench SquadBench
    SquadFrameBench BotBench)
    if(TARGET bench_${b} AND TARGET zr_gametest)
      target_sources(bench_${b} PRIVATE ${ZR_GAME_TEST_CLASSES}
        ${CMAKE_SOURCE_DIR}/tests/objects/ObjectsTestSupport.cpp
        ${CMAKE_SOURCE_DIR}/tests/objects/WeaponTestSupport.cpp
        ${CMAKE_SOURCE_DIR}/tests/model/ModelTestSupport.cpp)
      target_link_libraries(bench_${b} PRIVATE zr_gametest zr_levelbuild zr_modelbuild)
      target_include_directories(bench_${b} PRIVATE ${CMAKE_SOURCE_DIR}/tests/objects
        ${CMAKE_SOURCE_DIR}/tests/model ${CMAKE_SOURCE_DIR}/tests)
    endif()
  endforeach()
  # The AIs shout the sound maker's category files.
  if(TARGET bench_AiBench AND TARGET zr_gametest)
    target_link_libraries(bench_AiBench PRIVATE zr_soundmake)
  endif()
  # The bots step on the sound maker's footstep files and fire with its weapon sounds.
  if(TARGET bench_BotBench AND TARGET zr_gametest)
    target_link_libraries(bench_BotBench PRIVATE zr_soundmake)
  endif()
  # The explosives' rockets and charges fly and go off in the explosives tests' world.
  if(TARGET bench_ExplosivesBench AND TARGET zr_gametest)
    target_sources(bench_ExplosivesBench PRIVATE
      ${CMAKE_SOURCE_DIR}/tests/objects/ExplosivesTestSupport.cpp)
    target_link_libraries(bench_ExplosivesBench PRIVATE zr_soundmake)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zr_link_character_bench)

# The shadow and sun golden images draw with the demo data's shaders and textures and store
# their pictures with the texture maker's TGA writer; the shipped levels are checked as built.
if(TARGET test_objects)
  add_dependencies(test_objects demo_data demo_textures demo_level)
  target_link_libraries(test_objects PRIVATE zr_texmake)
  target_compile_definitions(test_objects PRIVATE ZR_DEMO_DATA="${CMAKE_BINARY_DIR}/data")
endif()
