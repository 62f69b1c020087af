# The resource test reads build/res itself (libplist, SDL2_image, SDL2_mixer, minizip) and checks it
# against the manifest, so it links the manifest reader and needs the generated resources first.
if(TARGET tools_resources_tests)
    pkg_check_modules(RESTEST_SDL2_IMAGE REQUIRED IMPORTED_TARGET SDL2_image)
    pkg_check_modules(RESTEST_SDL2_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)
    pkg_check_modules(RESTEST_PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
    target_link_libraries(tools_resources_tests PRIVATE assetmanifest PkgConfig::RESTEST_SDL2_IMAGE
                          PkgConfig::RESTEST_SDL2_MIXER PkgConfig::RESTEST_PLIST PkgConfig::MINIZIP ZLIB::ZLIB)
    target_include_directories(tools_resources_tests PRIVATE ${RAPIDJSON_INCLUDE_DIRS})
    target_compile_definitions(tools_resources_tests PRIVATE SLOT_ASSET_MANIFEST="${SLOT_ASSET_MANIFEST}"
                               SLOT_ASSET_FONTS="${SLOT_ASSET_FONTS}")
    if(TARGET resources)
        add_dependencies(tools_resources_tests resources)
    endif()
endif()
