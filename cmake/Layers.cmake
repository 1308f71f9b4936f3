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
function(zr_layer_tests name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_link_libraries(test_${name} PRIVATE zr zr_testsupport GTest::gtest)
  gtest_discover_tests(test_${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "${ZR_TEST_ENV}"
    DISCOVERY_TIMEOUT 60)
endfunction()
