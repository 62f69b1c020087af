# The desktop host class the bridge calls over JNI, built into build/lib/slothost.jar. The launcher
# puts that jar on the JVM's class path; SLOT_HOST_JAR names it for the launcher and the tests.
include(UseJava)
file(GLOB_RECURSE SLOT_HOST_JAVA_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/java/*.java)
set(CMAKE_JAVA_COMPILE_FLAGS -encoding UTF-8 --release 17 -Xlint:all)
add_jar(slothost
    SOURCES ${SLOT_HOST_JAVA_SOURCES}
    OUTPUT_DIR ${CMAKE_BINARY_DIR}/lib)
get_target_property(SLOT_HOST_JAR slothost JAR_FILE)
set(SLOT_HOST_JAR ${SLOT_HOST_JAR} CACHE INTERNAL "The desktop host's jar")
