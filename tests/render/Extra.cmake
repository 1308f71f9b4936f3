# The texture tests write TGA files with the texture maker, run PIL's writer through Debian's
# interpreter and decode with stb_image (libstb-dev) as the second oracle.
if(TARGET test_render)
  target_link_libraries(test_render PRIVATE zr_texmake)
  target_compile_definitions(test_render PRIVATE ZR_MAKE_TGA="${CMAKE_CURRENT_LIST_DIR}/data/make_tga.py")
  find_library(ZR_STB_LIBRARY stb)
  find_path(ZR_STB_INCLUDE stb_image.h PATH_SUFFIXES stb)
  if(ZR_STB_LIBRARY AND ZR_STB_INCLUDE)
    target_link_libraries(test_render PRIVATE ${ZR_STB_LIBRARY} m)
    target_include_directories(test_render SYSTEM PRIVATE ${ZR_STB_INCLUDE})
    target_compile_definitions(test_render PRIVATE ZR_HAVE_STB=1)
  endif()
endif()
# The font tests read the generated fonts and the interface shaders from the build's data.
if(TARGET test_render)
  add_dependencies(test_render demo_fonts demo_textures demo_data)
  target_compile_definitions(test_render PRIVATE ZR_DEMO_DATA="${CMAKE_BINARY_DIR}/data")
endif()
