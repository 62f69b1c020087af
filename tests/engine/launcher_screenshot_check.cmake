# Runs the launcher headless for a few frames and checks the screenshot it leaves: a PNG of the
# window's pixel size (1136 x 640 by default). Called as a CTest script with SLOTGAME and OUT set.
file(REMOVE ${OUT})
execute_process(COMMAND ${SLOTGAME} --headless --frames 3 --screenshot ${OUT}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "slotgame exited with ${status}")
endif()
if(NOT EXISTS ${OUT})
    message(FATAL_ERROR "no screenshot written")
endif()
file(READ ${OUT} header LIMIT 24 HEX)
string(SUBSTRING "${header}" 0 16 signature)
if(NOT signature STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "not a PNG: ${signature}")
endif()
# The IHDR chunk: width and height as big-endian 32-bit numbers at bytes 16 and 20.
string(SUBSTRING "${header}" 32 8 width)
string(SUBSTRING "${header}" 40 8 height)
math(EXPR width "0x${width}")
math(EXPR height "0x${height}")
if(NOT width EQUAL 1136 OR NOT height EQUAL 640)
    message(FATAL_ERROR "screenshot is ${width} x ${height}, not 1136 x 640")
endif()
