# The bonus suite plays its games against the reference service in process, on the generated art.
if(TARGET bonus_bonus_tests)
    target_link_libraries(bonus_bonus_tests PRIVATE service_fixture)
    if(TARGET resources)
        add_dependencies(bonus_bonus_tests resources)
    endif()
endif()
