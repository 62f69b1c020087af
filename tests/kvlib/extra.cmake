# Loopback servers for the transport tests (cpp-httplib, built with TLS: a self-signed server has to be
# refused).
if(NOT TARGET PkgConfig::HTTPLIB)
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
find_package(OpenSSL REQUIRED COMPONENTS SSL Crypto)
target_link_libraries(kvlib_transport_tests PRIVATE PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto)
