# The lobby suite runs against the reference service in process, with the session suite's fixture: a
# real JVM with the session test host and the generated resources.
if(TARGET lobby_lobby_tests)
    slot_session_suite(lobby_lobby_tests ${CMAKE_CURRENT_LIST_DIR}/LobbyFixture.cpp)
    target_include_directories(lobby_lobby_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
endif()
