# slot_export_native_entries(<target>): the executable carries the game's library entry points in its
# dynamic symbol table, so a JVM it creates finds the built-in library "slotgame" (JNI_OnLoad_slotgame)
# and the renderer start (SlotSurface.nativeInit) in it, as a phone's JVM finds them in the game's
# shared library. -u pulls them out of the static library, which nothing else in the executable calls.
function(slot_export_native_entries target)
    foreach(symbol JNI_OnLoad_slotgame Java_com_kvgames_slots_SlotSurface_nativeInit)
        target_link_options(${target} PRIVATE "LINKER:-u,${symbol}" "LINKER:--export-dynamic-symbol=${symbol}")
    endforeach()
endfunction()
