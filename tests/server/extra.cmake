# The in-process reference service for every suite that tests against it (screens, end to end):
#     target_link_libraries(<suite> PRIVATE service_fixture)
add_library(service_fixture STATIC ${CMAKE_CURRENT_SOURCE_DIR}/server/ServiceFixture.cpp)
target_include_directories(service_fixture PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/server)
target_link_libraries(service_fixture PUBLIC slotservice)
target_compile_definitions(service_fixture PRIVATE SLOT_SOURCE_DIR="${CMAKE_SOURCE_DIR}" SLOT_RES_DIR="${SLOT_RES_DIR}")

target_link_libraries(server_server_tests PRIVATE service_fixture)
# The durability test starts the executable and kills it.
add_dependencies(server_server_tests slotserver)
# It serves the generated archives and pictures, and checks them against the login reply.
if(TARGET resources)
    add_dependencies(server_server_tests resources)
endif()
# The shop, event and picture tests check the replies against the game's own resource manifest.
target_link_libraries(server_server_tests PRIVATE assetmanifest)
target_compile_definitions(server_server_tests PRIVATE SLOT_ASSET_MANIFEST="${SLOT_ASSET_MANIFEST}")
