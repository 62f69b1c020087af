# The launcher suite reaches the launcher library (options, script runner, scene queries) in process,
# and runs build/bin/slotgame itself for what only a whole process shows.
if(TARGET host_launcher_tests)
    target_link_libraries(host_launcher_tests PRIVATE slotgame_launcher)
    target_compile_definitions(host_launcher_tests PRIVATE SLOTGAME_PATH="$<TARGET_FILE:slotgame>")
    add_dependencies(host_launcher_tests slotgame)
endif()
