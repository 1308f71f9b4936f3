# A child program that fails on purpose through the entry routine, built at the release
# optimisation level and without position independence so that addr2line can name the
# faulting function from the reported address. The undefined-behaviour checks are off in its
# own source: the faults must reach the processor.
set(probe_src ${CMAKE_CURRENT_LIST_DIR}/probe/FaultProbe.cpp)
add_executable(fault_probe ${probe_src})
# It runs the entry routine of the application layer.
zr_link_layers(fault_probe app)
set_source_files_properties(${probe_src} PROPERTIES COMPILE_OPTIONS "-O2;-fno-inline;-fno-sanitize=undefined")
set_target_properties(fault_probe PROPERTIES POSITION_INDEPENDENT_CODE OFF)
target_link_options(fault_probe PRIVATE -no-pie)
if(TARGET test_foundation)
  add_dependencies(test_foundation fault_probe)
  target_compile_definitions(test_foundation PRIVATE ZR_FAULT_PROBE="$<TARGET_FILE:fault_probe>")
endif()

# zlib is the reference the zip decoders are checked against (tests only).
find_package(ZLIB REQUIRED)
if(TARGET test_foundation)
  target_link_libraries(test_foundation PRIVATE ZLIB::ZLIB)
endif()
