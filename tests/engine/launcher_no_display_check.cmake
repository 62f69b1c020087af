# Runs the launcher for a window where there is no display (DISPLAY and WAYLAND_DISPLAY unset): it must
# fail, say that there is no display and suggest --headless, rather than hang or crash in SDL. Called as
# a CTest script with SLOTGAME set.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                        ${SLOTGAME} --frames 3
                RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_VARIABLE out TIMEOUT 30)
if(status EQUAL 0)
    message(FATAL_ERROR "slotgame without a display exited with 0")
endif()
if(NOT err MATCHES "no display to open a window on; run with --headless")
    message(FATAL_ERROR "slotgame without a display (status ${status}) did not say so:\n${err}")
endif()
