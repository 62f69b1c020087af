# The machine suite talks to loopback game services (cpp-httplib), runs the reference service in process
# and reads the generated resources.
if(TARGET slot_slot_tests)
    if(NOT TARGET PkgConfig::HTTPLIB)
        pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    endif()
    target_link_libraries(slot_slot_tests PRIVATE PkgConfig::HTTPLIB)
    if(TARGET slotservice)
        target_link_libraries(slot_slot_tests PRIVATE slotservice)
    endif()
    if(TARGET resources)
        add_dependencies(slot_slot_tests resources)
    endif()
endif()
