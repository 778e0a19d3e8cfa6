# Press to first sample: from sending "start" to the speech service over TCP on loopback to
# the first captured sample in its recording, with the capture stream closed at every stop
# (cold) and kept open between presses (warm), in one run; the WAVE stand-in beside them.
add_executable(press_to_sample_bench ${CMAKE_CURRENT_LIST_DIR}/press_to_sample_bench.cc)
target_link_libraries(press_to_sample_bench PRIVATE speech_service_core testsupport)
