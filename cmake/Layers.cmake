# Unity groups of about `per` sources each for a target, a file's group chosen by a hash of its
# name (a file added may still bring others into new company when the group count grows: names
# at file scope are best unique within a layer). Files listed in ZR_UNITY_ALONE (by their path
# below src/ or tests/) stay alone.
function(zr_unity_groups target prefix per srcs)
  list(LENGTH srcs count)
  math(EXPR groups "(${count} + ${per} - 1) / ${per}")
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # A type in an anonymous namespace is right for a source file; GCC warns about its use in a
  # header's type only because in a group the file is an included one.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  foreach(src ${srcs})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    string(REGEX REPLACE "^(src|tests)/" "" rel ${rel})
    if(rel IN_LIST ZR_UNITY_ALONE)
      continue()
    endif()
    string(MD5 hash ${rel})
    string(SUBSTRING ${hash} 0 4 hash)
    math(EXPR group "0x${hash} % ${groups}")
    set_source_files_properties(${src} TARGET_DIRECTORY ${target}
      PROPERTIES UNITY_GROUP ${prefix}_${group})
  endforeach()
endfunction()

# The engine's sources in unity groups of about six, on by default so that a clash shows in the
# build of whoever adds a file: each group parses the engine's headers once, which halved the
# engine's compile time. Names at file scope must then differ between the files of one layer,
# as they do for the test files (below).
option(ZR_UNITY_ENGINE "Compile each engine layer in unity groups" ON)
# FXReplay names its allocations with a trace name of its own. The planning page uses the picture
# list's record, whose name the live main menu's file gives a picture record of its own.
set(ZR_UNITY_ALONE fx/FXReplay.cpp menu/legacy/DlgPlanning.cpp)

# The layers, lowest first: the order src/README.md writes on its one "platform < foundation < ..."
# line, which the layer check (scripts/check-layers.py) reads too.
file(STRINGS ${CMAKE_SOURCE_DIR}/src/README.md zr_order REGEX "^[ ]+[a-z]+( < [a-z]+)+[ ]*$")
list(LENGTH zr_order zr_order_lines)
if(NOT zr_order_lines EQUAL 1)
  message(FATAL_ERROR "src/README.md must hold one 'platform < foundation < ...' line")
endif()
string(STRIP "${zr_order}" zr_order)
string(REPLACE " < " ";" ZR_LAYERS "${zr_order}")

# Each folder under src/ is one static library, zr_<layer>, that links the layer just below it in
# src/README.md's order (BELOW: its target, empty for the lowest), so a program that links a layer
# gets that layer and all below it, and nothing above. Sources are globbed so that adding a file
# needs no edit here.
function(zr_layer name below)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp ${CMAKE_SOURCE_DIR}/src/${name}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/src/app/main\\.cpp$")
  if(NOT srcs)
    message(FATAL_ERROR "src/${name}/ has no sources: a layer of the order must have some")
  endif()
  add_library(zr_${name} STATIC ${srcs})
  target_link_libraries(zr_${name} PUBLIC zr_options zr_deps ${below})
  if(ZR_UNITY_ENGINE)
    zr_unity_groups(zr_${name} ${name} 6 "${srcs}")
  endif()
endfunction()

# The start-up interfaces (app/LayerServices.cpp fills them in for the program) of a program that
# links the layers only up to some layer: tests/support/LayerStart.cpp, compiled once a stage,
# fills in those of the layers linked. A stage is named after the lowest layer whose filling-in it
# adds: render (the console's drawing), world (the render companions, the brush models), physics
# (the entities' bodies), objects (the entity classes) and app (the program's own
# InstallLayerServices); below render there is nothing to fill in (stage "none").
set(ZR_START_STAGES none render world physics objects app)
function(zr_layer_starts)
  set(number 0)
  foreach(stage ${ZR_START_STAGES})
    add_library(zr_start_${stage} OBJECT ${CMAKE_SOURCE_DIR}/tests/support/LayerStart.cpp)
    target_compile_definitions(zr_start_${stage} PRIVATE ZR_START_STAGE=${number})
    target_link_libraries(zr_start_${stage} PRIVATE zr_options)
    target_include_directories(zr_start_${stage} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    math(EXPR number "${number} + 1")
  endforeach()
endfunction()

# Links TARGET with the layers up to TOP (TOP and every layer below it) and, with START, the object
# that fills in those layers' start-up interfaces as the game's start does
# (support/LayerStart.h: InstallLinkedLayerServices).
function(zr_link_layers target top)
  cmake_parse_arguments(arg "START" "" "" ${ARGN})
  list(FIND ZR_LAYERS ${top} rank)
  if(rank LESS 0)
    message(FATAL_ERROR "zr_link_layers(${target}): '${top}' is not a layer (src/README.md)")
  endif()
  target_link_libraries(${target} PRIVATE zr_${top})
  if(arg_START)
    set(chosen none)
    foreach(stage ${ZR_START_STAGES})
      list(FIND ZR_LAYERS ${stage} stage_rank)
      if(stage_rank GREATER_EQUAL 0 AND rank GREATER_EQUAL stage_rank)
        set(chosen ${stage})
      endif()
    endforeach()
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:zr_start_${chosen}>)
  endif()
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
# with ZR_TEST_SHARD_SIZE (scripts/test.sh), each layer's program in shards of about that many
# cases (GoogleTest's own sharding: case i goes to shard i mod n, so a suite's slow cases spread
# over the shards). A sanitizer program takes about a CPU-second to start and end (shadow memory,
# LeakSanitizer's exit scan), which over two thousand cases was twenty minutes of a two-core run.
# Cases therefore must not count on a fresh process: what one case changes in the process's
# globals it puts back.
set(ZR_TEST_SHARD_SIZE 0 CACHE STRING "Cases a CTest test runs together (0: one test a case)")
# Cases that check what a fresh process holds (layer:Suite.Case): with shards, each runs alone.
set(ZR_TEST_OWN_PROCESS
  foundation:CmdLine.InitMakesTheGlobalAndItsShutdownProcedure)

# Test files whose reference arithmetic must round as the engine's own code does (a NaN's sign
# from a folded constant differs between the sanitizers' code and plain code): compiled alone
# with the engine's checks.
set(ZR_TEST_ENGINE_LEVEL fx/FXPSSystemTest.cpp)

# Test code is compiled at -Og in the sanitizer build: GoogleTest's macros under the sanitizers
# are most of the build, -Og compiles them a quarter faster than -O1, and the time the tests run
# is the engine's. It keeps AddressSanitizer but not the undefined
# behaviour checks, which cost a third of its compile time and would check the tests' own
# arithmetic: the engine the tests call is compiled with both.
# GCC 12 at -O1 takes a vector shrunk by a constant in a test for a huge memset (the false
# positive the Release build already turns off; fixed in GCC 13).
function(zr_test_code target)
  if(ZR_SANITIZE)
    set_target_properties(${target} PROPERTIES ZR_TEST_CODE ON)
    target_compile_options(${target} PRIVATE -Og
      "$<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-stringop-overflow>")
  endif()
endfunction()

# The shards of a layer's test program (see ZR_TEST_SHARD_SIZE): the case count is read from the
# program's test sources, an estimate that is enough to size them.
function(zr_test_shards name dir)
  get_target_property(srcs test_${name} SOURCES)
  set(cases 0)
  foreach(src ${srcs})
    if(src MATCHES "\\.cpp$" AND EXISTS ${src})
      file(STRINGS ${src} found REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST)\\(")
      list(LENGTH found n)
      math(EXPR cases "${cases} + ${n}")
    endif()
  endforeach()
  math(EXPR shards "(${cases} + ${ZR_TEST_SHARD_SIZE} - 1) / ${ZR_TEST_SHARD_SIZE}")
  if(shards LESS 1)
    set(shards 1)
  endif()
  set(alone "")
  foreach(entry ${ZR_TEST_OWN_PROCESS})
    if(entry MATCHES "^${name}:(.+)$")
      set(case ${CMAKE_MATCH_1})
      list(APPEND alone ${case})
      add_test(NAME test_${name}.${case} COMMAND test_${name} --gtest_filter=${case}
        WORKING_DIRECTORY ${dir})
      set_tests_properties(test_${name}.${case} PROPERTIES ENVIRONMENT "${ZR_TEST_ENV}")
    endif()
  endforeach()
  set(filter "")
  if(alone)
    list(JOIN alone ":" filter)
    set(filter "--gtest_filter=-${filter}")
  endif()
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    add_test(NAME test_${name}.shard${i} COMMAND test_${name} ${filter} WORKING_DIRECTORY ${dir})
    set_tests_properties(test_${name}.shard${i} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i};${ZR_TEST_ENV}"
      TIMEOUT 1800)
  endforeach()
endfunction()

# Further arguments are sources of a sub-folder (a layer's Extra.cmake makes the program with
# them when the layer has no test of its own yet); they stay out of the unity groups.
function(zr_layer_tests name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT srcs AND NOT ARGN)
    return()
  endif()
  add_executable(test_${name} ${srcs} ${ARGN})
  # The layers it links: its own and those below, or those up to the one ZR_TEST_TOP names.
  set(top ${name})
  foreach(entry ${ZR_TEST_TOP})
    if(entry MATCHES "^${name}:(.+)$")
      set(top ${CMAKE_MATCH_1})
    endif()
  endforeach()
  zr_link_layers(test_${name} ${top} START)
  list(FIND ZR_LAYERS ${top} rank)
  list(FIND ZR_LAYERS entity entity_rank)
  list(FIND ZR_LAYERS render render_rank)
  set(support zr_testsupport)
  if(rank GREATER_EQUAL render_rank)
    set(support zr_testrender)
  elseif(rank GREATER_EQUAL entity_rank)
    set(support zr_testentity)
  endif()
  target_link_libraries(test_${name} PRIVATE ${support} GTest::gtest)
  # Set before the cases are listed: the listing takes the launcher from the program.
  if(name IN_LIST ZR_TEST_OWN_NETWORK)
    set_target_properties(test_${name} PROPERTIES
      CROSSCOMPILING_EMULATOR "${ZR_TEST_NETWORK_LAUNCHER}")
  endif()
  zr_test_code(test_${name})
  if(ZR_UNITY_TESTS)
    set_target_properties(test_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    foreach(src ${srcs})
      get_filename_component(file ${src} NAME)
      if("${name}/${file}" IN_LIST ZR_TEST_ENGINE_LEVEL)
        set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
          COMPILE_OPTIONS "$<$<BOOL:${ZR_SANITIZE}>:-fsanitize=undefined>")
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
  if(ZR_TEST_SHARD_SIZE GREATER 0)
    # Registered once the whole tree is read: an Extra.cmake may add sources to the program.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL zr_test_shards [[${name}]] [[${CMAKE_CURRENT_BINARY_DIR}]])")
  else()
    gtest_discover_tests(test_${name}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES ENVIRONMENT "${ZR_TEST_ENV}"
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
