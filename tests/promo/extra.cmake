# The cross-promotion list against a loopback promotion service (cpp-httplib), with the generated
# resources.
if(TARGET promo_promo_tests)
    if(NOT TARGET PkgConfig::HTTPLIB)
        pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    endif()
    find_package(OpenSSL REQUIRED COMPONENTS SSL Crypto)
    target_include_directories(promo_promo_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kvlib)
    target_link_libraries(promo_promo_tests PRIVATE PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto)
    if(TARGET resources)
        add_dependencies(promo_promo_tests resources)
    endif()
endif()
