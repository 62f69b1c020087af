# The codec suite runs the slotctl executable, so it needs it built and must know where it is.
add_dependencies(protocol_codec_tests slotctl)
target_compile_definitions(protocol_codec_tests PRIVATE SLOTCTL_PATH="$<TARGET_FILE:slotctl>")

# The records suite runs `slotctl reply` on captured replies.
add_dependencies(protocol_records_tests slotctl)
target_compile_definitions(protocol_records_tests PRIVATE SLOTCTL_PATH="$<TARGET_FILE:slotctl>"
    RECORDS_LOGIN_REPLY="${CMAKE_CURRENT_SOURCE_DIR}/protocol/records_login_reply.json")
