# The start-up suite runs a real JVM in the test process, with the desktop host and the recording host
# on its class path, and carries the game's library entry points so that the host's surface class finds
# them, as it does in the launcher.
if(TARGET core_session_tests AND TARGET bridge_test_host)
    target_sources(core_session_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/bridge/TestJvm.cpp)
    target_include_directories(core_session_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/bridge)
    target_link_libraries(core_session_tests PRIVATE JNI::JVM)
    get_target_property(SLOT_CORE_TEST_HOST_JAR bridge_test_host JAR_FILE)
    target_compile_definitions(core_session_tests PRIVATE SLOT_HOST_JAR_PATH="${SLOT_HOST_JAR}"
                                                          SLOT_TEST_HOST_JAR_PATH="${SLOT_CORE_TEST_HOST_JAR}")
    slot_export_native_entries(core_session_tests)
    add_dependencies(core_session_tests slothost bridge_test_host)
endif()
