# The codec suite runs the slotctl executable, so it needs it built and must know where it is.
add_dependencies(protocol_codec_tests slotctl)
target_compile_definitions(protocol_codec_tests PRIVATE SLOTCTL_PATH="$<TARGET_FILE:slotctl>")

# The records suite runs `slotctl reply` on captured replies.
add_dependencies(protocol_records_tests slotctl)
target_compile_definitions(protocol_records_tests PRIVATE SLOTCTL_PATH="$<TARGET_FILE:slotctl>"
    RECORDS_LOGIN_REPLY="${CMAKE_CURRENT_SOURCE_DIR}/protocol/records_login_reply.json")

# The API suite talks to a loopback server.
if(TARGET protocol_api_tests)
    if(NOT TARGET PkgConfig::HTTPLIB)
        pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    endif()
    target_link_libraries(protocol_api_tests PRIVATE PkgConfig::HTTPLIB)
endif()
