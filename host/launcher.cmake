# The desktop launcher, build/bin/slotgame. The library holds everything but main, so tests can reach
# the option parsing and the launcher itself.
add_library(slotgame_launcher STATIC
    ${CMAKE_CURRENT_LIST_DIR}/launcher/LaunchOptions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/launcher/Launcher.cpp)
target_include_directories(slotgame_launcher PUBLIC ${CMAKE_CURRENT_LIST_DIR}/launcher)
target_link_libraries(slotgame_launcher PUBLIC game)

add_executable(slotgame ${CMAKE_CURRENT_LIST_DIR}/launcher/main.cpp)
target_link_libraries(slotgame PRIVATE slotgame_launcher)
