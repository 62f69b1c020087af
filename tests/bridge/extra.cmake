# The bridge suite runs a real JVM in the test process: it links libjvm, and puts the desktop host jar
# and a recording host jar (built from java/) on the JVM's class path.
if(TARGET bridge_bridge_tests)
    include(UseJava)
    set(CMAKE_JAVA_COMPILE_FLAGS -encoding UTF-8 --release 17)
    file(GLOB_RECURSE SLOT_TEST_HOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/java/*.java)
    add_jar(bridge_test_host SOURCES ${SLOT_TEST_HOST_SOURCES} OUTPUT_DIR ${CMAKE_BINARY_DIR}/tests)
    get_target_property(SLOT_TEST_HOST_JAR bridge_test_host JAR_FILE)

    set(SLOT_BRIDGE_JAR_DEFINITIONS
        SLOT_HOST_JAR_PATH="${SLOT_HOST_JAR}" SLOT_TEST_HOST_JAR_PATH="${SLOT_TEST_HOST_JAR}")

    # Writes a purchase log through the host's callback in a process of its own, then waits to be
    # killed: the crash the cache must survive.
    add_executable(bridge_paylog_writer ${CMAKE_CURRENT_LIST_DIR}/helper/PaylogWriter.cpp
                                        ${CMAKE_CURRENT_LIST_DIR}/TestJvm.cpp)
    target_include_directories(bridge_paylog_writer PRIVATE ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(bridge_paylog_writer PRIVATE game JNI::JVM)
    target_compile_definitions(bridge_paylog_writer PRIVATE ${SLOT_BRIDGE_JAR_DEFINITIONS})
    set_target_properties(bridge_paylog_writer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

    target_sources(bridge_bridge_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TestJvm.cpp
                                               ${CMAKE_CURRENT_LIST_DIR}/BridgeFixture.cpp)
    target_include_directories(bridge_bridge_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
    # The replay is checked against a loopback game service.
    if(NOT TARGET PkgConfig::HTTPLIB)
        pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    endif()
    find_package(OpenSSL REQUIRED COMPONENTS SSL Crypto)
    target_link_libraries(bridge_bridge_tests PRIVATE JNI::JVM PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto)
    target_compile_definitions(bridge_bridge_tests PRIVATE ${SLOT_BRIDGE_JAR_DEFINITIONS}
        SLOT_PAYLOG_WRITER_PATH="$<TARGET_FILE:bridge_paylog_writer>")
    add_dependencies(bridge_bridge_tests slothost bridge_test_host bridge_paylog_writer)
    # The desktop host's store and social network are checked against the reference service in process.
    target_link_libraries(bridge_bridge_tests PRIVATE service_fixture)
endif()
