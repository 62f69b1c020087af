# The render suite reaches the launcher's option parsing; the launcher itself is checked end to end.
if(TARGET engine_render_tests AND TARGET slotgame_launcher)
    target_link_libraries(engine_render_tests PRIVATE slotgame_launcher)
endif()
if(TARGET slotgame)
    add_test(NAME render_launcher_headless_screenshot
             COMMAND ${CMAKE_COMMAND} -DSLOTGAME=$<TARGET_FILE:slotgame>
                     -DOUT=${CMAKE_CURRENT_BINARY_DIR}/launcher_screenshot.png
                     -P ${CMAKE_CURRENT_LIST_DIR}/launcher_screenshot_check.cmake)
    set_tests_properties(render_launcher_headless_screenshot PROPERTIES LABELS render TIMEOUT 60)
    add_test(NAME render_launcher_without_display
             COMMAND ${CMAKE_COMMAND} -DSLOTGAME=$<TARGET_FILE:slotgame>
                     -P ${CMAKE_CURRENT_LIST_DIR}/launcher_no_display_check.cmake)
    set_tests_properties(render_launcher_without_display PROPERTIES LABELS render TIMEOUT 60)
    # The same through SDL's window renderer, on a virtual display.
    find_program(XVFB_RUN xvfb-run)
    if(XVFB_RUN)
        add_test(NAME render_launcher_window_screenshot
                 COMMAND ${CMAKE_COMMAND} -DSLOTGAME=$<TARGET_FILE:slotgame> -DXVFB_RUN=${XVFB_RUN}
                         -DWINDOW=1000x700 -DOUT=${CMAKE_CURRENT_BINARY_DIR}/launcher_window.png
                         -P ${CMAKE_CURRENT_LIST_DIR}/launcher_screenshot_check.cmake)
        set_tests_properties(render_launcher_window_screenshot PROPERTIES LABELS render TIMEOUT 60)
    endif()
endif()
