# The toolkit suite writes its screenshots into the build folder, for people to look at.
if(TARGET ui_ui_tests)
    target_compile_definitions(ui_ui_tests PRIVATE SLOT_BUILD_DIR="${CMAKE_BINARY_DIR}")
endif()
