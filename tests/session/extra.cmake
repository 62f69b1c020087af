# The session suite plays the start sequence against a real JVM with a test host (built from java/),
# the reference service in process, loopback services of its own where a fault must be staged
# (cpp-httplib), and the generated resources.
if(TARGET session_session_tests)
    slot_session_suite(session_session_tests)
endif()
