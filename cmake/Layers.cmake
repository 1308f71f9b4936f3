# Each folder under src/ is one object library; all of them make the static library `zr`.
# Sources are globbed so that adding a file needs no edit here.
function(zr_layer name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp ${CMAKE_SOURCE_DIR}/src/${name}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/src/app/main\\.cpp$")
  if(NOT srcs)
    return()
  endif()
  add_library(zr_${name} OBJECT ${srcs})
  target_link_libraries(zr_${name} PUBLIC zr_options zr_deps)
  set_property(GLOBAL APPEND PROPERTY ZR_LAYER_OBJECTS $<TARGET_OBJECTS:zr_${name}>)
endfunction()

# One executable of GoogleTest cases per layer: tests/<layer>/*.cpp.
#
# Unity groups (ZR_UNITY_TESTS, on by default so that a clash shows in the build of whoever adds
# a file, not first in CI): the sanitizer build spends most of its time on the test files, and a
# group of them compiled as one translation unit parses GoogleTest and the engine's headers and
# generates their inline code once instead of once a file. A file's group is fixed by a hash of
# its name, so adding or removing a file never moves the others into new company.
#
# A test file therefore shares its translation unit with a few others of its layer:
#   - names at file scope (in an anonymous namespace or `static`) must not collide with those of
#     the other files of its group: name helpers and constants after what they are for
#     (`kBspLoadSeed`, `ExpectBodyAt`), or keep them inside the test's fixture class;
#   - a macro a file defines for itself is #undef'd at its end;
#   - a file that clashes all the same is compiled alone: add it to ZR_TEST_ALONE below (or,
#     for a file a layer's Extra.cmake adds, leave it without a group, as is the default).
option(ZR_UNITY_TESTS "Compile each layer's tests in unity groups" ON)
set(ZR_UNITY_GROUPS 6 CACHE STRING "Unity groups a layer's tests are split into")
# Test files compiled alone: their helpers share names with files of their group. Files that
# include X11's headers (their macros, `Status`, `Bool`, `None`, break the engine's headers after
# them) are found by themselves.
set(ZR_TEST_ALONE
  foundation/ShutdownTest.cpp game/SplashScreenTest.cpp model/BoneTest.cpp
  objects/DeathTest.cpp objects/ExplosionBlastTest.cpp objects/InventoryTest.cpp
  objects/LevelEntityTest.cpp objects/ModelLightsTest.cpp objects/MoveTest.cpp
  objects/PlayerTest.cpp objects/PropTest.cpp objects/TeamTest.cpp objects/WeaponTest.cpp
  objects/WorldLightsFramesTest.cpp objects/WorldLightsGoldenTest.cpp
  physics/BoxVsBoxTest.cpp physics/CylinderTest.cpp physics/MoverTest.cpp
  physics/PhysManagerTest.cpp physics/ResponseTest.cpp physics/ShapeBodiesTest.cpp
  sound/SoundInterfaceTest.cpp sound/SoundRoomsTest.cpp world/PathSearchTest.cpp)

# CTest runs each GoogleTest case in a process of its own (a developer picks cases with -R), or,
# with ZR_TEST_WHOLE (scripts/test.sh), each layer's program once: a sanitizer program takes
# about a CPU-second to start and end (shadow memory, LeakSanitizer's exit scan), which over two
# thousand cases was twenty minutes of a two-core CI run. Not yet usable in CI: some cases count
# on a fresh process (CmdLine.InitMakesTheGlobalAndItsShutdownProcedure fails after the others).
option(ZR_TEST_WHOLE "One CTest test per layer's test program instead of one per case" OFF)

# Test files whose reference arithmetic must round as the engine's own code does (a NaN's sign
# from a folded constant differs between -O1 and -O2): compiled alone at the engine's level.
set(ZR_TEST_ENGINE_LEVEL fx/FXPSSystemTest.cpp)

# Test code is compiled at -O1 in the sanitizer build: it halves the code generation of
# GoogleTest's macros under the sanitizers, and the engine the tests call keeps its own level.
# GCC 12 at -O1 takes a vector shrunk by a constant in a test for a huge memset (the false
# positive the Release build already turns off; fixed in GCC 13).
function(zr_test_code target)
  if(ZR_SANITIZE)
    target_compile_options(${target} PRIVATE -O1
      "$<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-stringop-overflow>")
  endif()
endfunction()

# Further arguments are sources of a sub-folder (a layer's Extra.cmake makes the program with
# them when the layer has no test of its own yet); they stay out of the unity groups.
function(zr_layer_tests name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT srcs AND NOT ARGN)
    return()
  endif()
  add_executable(test_${name} ${srcs} ${ARGN})
  target_link_libraries(test_${name} PRIVATE zr zr_testsupport GTest::gtest)
  zr_test_code(test_${name})
  if(ZR_UNITY_TESTS)
    set_target_properties(test_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    foreach(src ${srcs})
      get_filename_component(file ${src} NAME)
      if("${name}/${file}" IN_LIST ZR_TEST_ENGINE_LEVEL)
        set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
          COMPILE_OPTIONS "$<$<BOOL:${ZR_SANITIZE}>:-O2>")
        continue()
      endif()
      if("${name}/${file}" IN_LIST ZR_TEST_ALONE)
        continue()
      endif()
      file(STRINGS ${src} alone REGEX "#include.*(X11/|XvfbSupport\\.h)")
      if(alone)
        continue()
      endif()
      string(MD5 hash ${file})
      string(SUBSTRING ${hash} 0 4 hash)
      math(EXPR group "0x${hash} % ${ZR_UNITY_GROUPS}")
      set_source_files_properties(${src} PROPERTIES UNITY_GROUP ${name}_${group})
    endforeach()
    # A fixture in an anonymous namespace is right for a test file; GCC warns about it only
    # because in a group the file is an included one.
    target_compile_options(test_${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  if(ZR_TEST_WHOLE)
    add_test(NAME test_${name} COMMAND test_${name}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(test_${name} PROPERTIES ENVIRONMENT "${ZR_TEST_ENV}")
  else()
    gtest_discover_tests(test_${name}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES ENVIRONMENT "${ZR_TEST_ENV}"
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
