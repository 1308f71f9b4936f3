# The other process of the two-process transport and manager tests, and the independent peer
# script.
add_executable(net_test_peer ${CMAKE_CURRENT_LIST_DIR}/peer/NetPeer.cpp ${CMAKE_CURRENT_LIST_DIR}/NetTestSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NetHarness.cpp)
zr_link_layers(net_test_peer net START)
target_include_directories(net_test_peer PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests)
if(TARGET test_net)
  add_dependencies(test_net net_test_peer)
  target_compile_definitions(test_net PRIVATE ZR_NET_PEER="$<TARGET_FILE:net_test_peer>"
    ZR_NET_PEER_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/rdp_peer.py")
endif()
