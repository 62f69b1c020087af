# The bonus suite plays its games against the reference service in process, and reads the payloads it
# sends on a loopback server of its own (cpp-httplib), on the generated art.
if(TARGET bonus_bonus_tests)
    if(NOT TARGET PkgConfig::HTTPLIB)
        pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    endif()
    target_link_libraries(bonus_bonus_tests PRIVATE service_fixture PkgConfig::HTTPLIB)
    if(TARGET resources)
        add_dependencies(bonus_bonus_tests resources)
    endif()
endif()
