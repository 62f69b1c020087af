# The session suite plays the start sequence against a real JVM with a test host (built from java/),
# the reference service in process, loopback services of its own where a fault must be staged
# (cpp-httplib), and the generated resources.
if(TARGET session_session_tests)
    include(UseJava)
    set(CMAKE_JAVA_COMPILE_FLAGS -encoding UTF-8 --release 17)
    file(GLOB_RECURSE SLOT_SESSION_HOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/java/*.java)
    add_jar(session_test_host SOURCES ${SLOT_SESSION_HOST_SOURCES} OUTPUT_DIR ${CMAKE_BINARY_DIR}/tests)
    get_target_property(SLOT_SESSION_HOST_JAR session_test_host JAR_FILE)

    target_sources(session_session_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/SessionFixture.cpp
                                                 ${CMAKE_CURRENT_SOURCE_DIR}/bridge/TestJvm.cpp)
    target_include_directories(session_session_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}
                                                             ${CMAKE_CURRENT_SOURCE_DIR}/bridge
                                                             ${CMAKE_CURRENT_SOURCE_DIR}/kvlib)
    if(NOT TARGET PkgConfig::HTTPLIB)
        pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    endif()
    find_package(OpenSSL REQUIRED COMPONENTS SSL Crypto)
    target_link_libraries(session_session_tests PRIVATE service_fixture JNI::JVM PkgConfig::HTTPLIB OpenSSL::SSL
                                                        OpenSSL::Crypto)
    target_compile_definitions(session_session_tests PRIVATE
        SLOT_HOST_JAR_PATH="${SLOT_HOST_JAR}" SLOT_TEST_HOST_JAR_PATH="${SLOT_SESSION_HOST_JAR}")
    add_dependencies(session_session_tests slothost session_test_host)
    if(TARGET resources)
        add_dependencies(session_session_tests resources)
    endif()
endif()
