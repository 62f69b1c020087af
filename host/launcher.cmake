# The desktop launcher, build/bin/slotgame. The library holds everything but main, so tests can reach
# the option parsing, the script runner and the launcher itself.
file(GLOB SLOT_LAUNCHER_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/launcher/*.cpp)
list(REMOVE_ITEM SLOT_LAUNCHER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher/main.cpp)
add_library(slotgame_launcher STATIC ${SLOT_LAUNCHER_SOURCES})
target_include_directories(slotgame_launcher PUBLIC ${CMAKE_CURRENT_LIST_DIR}/launcher)
target_link_libraries(slotgame_launcher PUBLIC game JNI::JVM)

add_executable(slotgame ${CMAKE_CURRENT_LIST_DIR}/launcher/main.cpp)
target_link_libraries(slotgame PRIVATE slotgame_launcher)
# The JVM finds the game's library inside the launcher (System.loadLibrary("slotgame")).
slot_export_native_entries(slotgame)
add_dependencies(slotgame slothost)
