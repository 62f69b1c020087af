# The lobby suite runs against the reference service in process, with the session suite's fixture:
# a real JVM with the session test host (its Java source is built into a jar of this suite's own) and
# the generated resources.
if(TARGET lobby_lobby_tests)
    include(UseJava)
    set(CMAKE_JAVA_COMPILE_FLAGS -encoding UTF-8 --release 17)
    file(GLOB_RECURSE SLOT_LOBBY_HOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/session/java/*.java)
    add_jar(lobby_test_host SOURCES ${SLOT_LOBBY_HOST_SOURCES} OUTPUT_DIR ${CMAKE_BINARY_DIR}/tests/lobby)
    get_target_property(SLOT_LOBBY_HOST_JAR lobby_test_host JAR_FILE)

    target_sources(lobby_lobby_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/LobbyFixture.cpp
                                             ${CMAKE_CURRENT_SOURCE_DIR}/session/SessionFixture.cpp
                                             ${CMAKE_CURRENT_SOURCE_DIR}/bridge/TestJvm.cpp)
    target_include_directories(lobby_lobby_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}
                                                         ${CMAKE_CURRENT_SOURCE_DIR}/session
                                                         ${CMAKE_CURRENT_SOURCE_DIR}/bridge
                                                         ${CMAKE_CURRENT_SOURCE_DIR}/kvlib)
    if(NOT TARGET PkgConfig::HTTPLIB)
        pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    endif()
    find_package(OpenSSL REQUIRED COMPONENTS SSL Crypto)
    target_link_libraries(lobby_lobby_tests PRIVATE service_fixture JNI::JVM PkgConfig::HTTPLIB OpenSSL::SSL
                                                    OpenSSL::Crypto)
    target_compile_definitions(lobby_lobby_tests PRIVATE
        SLOT_HOST_JAR_PATH="${SLOT_HOST_JAR}" SLOT_TEST_HOST_JAR_PATH="${SLOT_LOBBY_HOST_JAR}")
    add_dependencies(lobby_lobby_tests slothost lobby_test_host)
    if(TARGET resources)
        add_dependencies(lobby_lobby_tests resources)
    endif()
endif()
