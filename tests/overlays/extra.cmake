# The overlays suite: the lobby's fixture (headless engine, a real JVM with the session test host and
# the desktop host, the loopback fake services) with the reference service in process, and the
# generated resources.
if(TARGET overlays_overlays_tests)
    include(UseJava)
    set(CMAKE_JAVA_COMPILE_FLAGS -encoding UTF-8 --release 17)
    file(GLOB_RECURSE SLOT_OVERLAYS_HOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/session/java/*.java)
    add_jar(overlays_test_host SOURCES ${SLOT_OVERLAYS_HOST_SOURCES} OUTPUT_DIR ${CMAKE_BINARY_DIR}/tests/overlays)
    get_target_property(SLOT_OVERLAYS_HOST_JAR overlays_test_host JAR_FILE)

    target_sources(overlays_overlays_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/OverlayFixture.cpp
                                                   ${CMAKE_CURRENT_SOURCE_DIR}/lobby/LobbyFixture.cpp
                                                   ${CMAKE_CURRENT_SOURCE_DIR}/session/SessionFixture.cpp
                                                   ${CMAKE_CURRENT_SOURCE_DIR}/bridge/TestJvm.cpp)
    target_include_directories(overlays_overlays_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}
                                                               ${CMAKE_CURRENT_SOURCE_DIR}/lobby
                                                               ${CMAKE_CURRENT_SOURCE_DIR}/session
                                                               ${CMAKE_CURRENT_SOURCE_DIR}/bridge
                                                               ${CMAKE_CURRENT_SOURCE_DIR}/kvlib
                                                               ${CMAKE_CURRENT_SOURCE_DIR}/server)
    if(NOT TARGET PkgConfig::HTTPLIB)
        pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    endif()
    find_package(OpenSSL REQUIRED COMPONENTS SSL Crypto)
    target_link_libraries(overlays_overlays_tests PRIVATE service_fixture JNI::JVM PkgConfig::HTTPLIB OpenSSL::SSL
                                                          OpenSSL::Crypto)
    target_compile_definitions(overlays_overlays_tests PRIVATE
        SLOT_HOST_JAR_PATH="${SLOT_HOST_JAR}" SLOT_TEST_HOST_JAR_PATH="${SLOT_OVERLAYS_HOST_JAR}")
    add_dependencies(overlays_overlays_tests slothost overlays_test_host)
    if(TARGET resources)
        add_dependencies(overlays_overlays_tests resources)
    endif()
endif()
