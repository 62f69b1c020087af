# The codec suite runs the slotctl executable, so it needs it built and must know where it is.
add_dependencies(protocol_codec_tests slotctl)
target_compile_definitions(protocol_codec_tests PRIVATE SLOTCTL_PATH="$<TARGET_FILE:slotctl>")
