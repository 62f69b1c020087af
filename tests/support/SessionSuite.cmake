# slot_session_suite(<suite> [sources...]): a suite that plays the game against a real JVM with the
# session test host (tests/session/java, built once into session_test_host.jar) and the desktop host,
# the reference service in process, loopback services of its own (cpp-httplib) and the generated
# resources. The sources and include folders of the session fixture come with it; the suite adds its
# own fixture sources.
function(slot_session_suite suite)
    if(NOT TARGET session_test_host)
        include(UseJava)
        set(CMAKE_JAVA_COMPILE_FLAGS -encoding UTF-8 --release 17)
        file(GLOB_RECURSE host_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/session/java/*.java)
        add_jar(session_test_host SOURCES ${host_sources} OUTPUT_DIR ${CMAKE_BINARY_DIR}/tests)
    endif()
    get_target_property(host_jar session_test_host JAR_FILE)

    set(tests ${CMAKE_SOURCE_DIR}/tests)
    target_sources(${suite} PRIVATE ${ARGN} ${tests}/session/SessionFixture.cpp ${tests}/bridge/TestJvm.cpp)
    target_include_directories(${suite} PRIVATE ${tests}/session ${tests}/bridge ${tests}/kvlib)
    if(NOT TARGET PkgConfig::HTTPLIB)
        pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    endif()
    find_package(OpenSSL REQUIRED COMPONENTS SSL Crypto)
    target_link_libraries(${suite} PRIVATE service_fixture JNI::JVM PkgConfig::HTTPLIB
                                           OpenSSL::SSL OpenSSL::Crypto)
    target_compile_definitions(${suite} PRIVATE SLOT_HOST_JAR_PATH="${SLOT_HOST_JAR}"
                                                SLOT_TEST_HOST_JAR_PATH="${host_jar}")
    add_dependencies(${suite} slothost session_test_host)
    if(TARGET resources)
        add_dependencies(${suite} resources)
    endif()
endfunction()
