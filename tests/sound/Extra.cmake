# The sound tests read WAV files with libsndfile as the reference (tests only), and check the
# demo sounds that soundmake writes at build time.
if(TARGET test_sound)
  pkg_check_modules(SNDFILE IMPORTED_TARGET sndfile)
  if(SNDFILE_FOUND)
    target_link_libraries(test_sound PRIVATE PkgConfig::SNDFILE)
    target_compile_definitions(test_sound PRIVATE ZR_HAVE_SNDFILE=1)
  endif()
endif()
if(TARGET test_sound)
  target_link_libraries(test_sound PRIVATE zr_soundmake)
  add_dependencies(test_sound demo_sounds)
  target_compile_definitions(test_sound PRIVATE ZR_DEMO_DATA="${CMAKE_BINARY_DIR}/data"
    ZR_SOUNDMAKE_LIST="${CMAKE_SOURCE_DIR}/tools/soundmake/sounds.md5")
endif()
if(TARGET test_sound)
  target_link_libraries(test_sound PRIVATE zr_levelbuild)
endif()
# The sound walk runs on the demo level and its env.cfg from the build's data folder.
if(TARGET test_sound)
  add_dependencies(test_sound demo_level demo_data)
endif()
