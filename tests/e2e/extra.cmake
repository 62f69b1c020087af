# The e2e suites run the launcher and the reference service as processes (E2eHarness.h).
if(TARGET e2e_e2e_tests)
    target_sources(e2e_e2e_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/E2eHarness.cpp)
    target_include_directories(e2e_e2e_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
    add_dependencies(e2e_e2e_tests slotgame)
    if(TARGET slotserver)
        add_dependencies(e2e_e2e_tests slotserver)
    endif()
endif()
