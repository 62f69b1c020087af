# The overlays suite: the lobby's fixture (headless engine, a real JVM with the session test host and
# the desktop host, the loopback fake services) with the reference service in process, and the
# generated resources.
if(TARGET overlays_overlays_tests)
    slot_session_suite(overlays_overlays_tests ${CMAKE_CURRENT_LIST_DIR}/OverlayFixture.cpp
                       ${CMAKE_CURRENT_SOURCE_DIR}/lobby/LobbyFixture.cpp)
    target_include_directories(overlays_overlays_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}
                                                               ${CMAKE_CURRENT_SOURCE_DIR}/lobby
                                                               ${CMAKE_CURRENT_SOURCE_DIR}/server)
endif()
