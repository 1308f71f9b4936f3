# The physics tests build their levels with the level builder, load the demo character made by
# the model maker (through the model tests' helpers) and compare with the reference physics
# libraries (ODE, Bullet) when they are installed; the engine never links them.
if(TARGET test_physics)
  target_link_libraries(test_physics PRIVATE zr_levelbuild zr_modelbuild)
  target_sources(test_physics PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../model/ModelTestSupport.cpp)
  target_compile_options(test_physics PRIVATE -ffp-contract=off)
  pkg_check_modules(ZR_ODE IMPORTED_TARGET ode)
  if(ZR_ODE_FOUND)
    target_link_libraries(test_physics PRIVATE PkgConfig::ZR_ODE)
    target_compile_definitions(test_physics PRIVATE ZR_HAVE_ODE=1)
  endif()
  pkg_check_modules(ZR_BULLET IMPORTED_TARGET bullet)
  if(ZR_BULLET_FOUND)
    target_link_libraries(test_physics PRIVATE PkgConfig::ZR_BULLET)
    target_compile_definitions(test_physics PRIVATE ZR_HAVE_BULLET=1)
  endif()
endif()
