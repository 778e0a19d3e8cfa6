# Stop to reply of the speech service for short, medium and long dictations: heard while the
# key is held against heard after the stop, on the same audio, in one run.
add_executable(streaming_stop_bench ${CMAKE_CURRENT_LIST_DIR}/streaming_stop_bench.cc ${CMAKE_CURRENT_LIST_DIR}/spoken_sample.cc)
target_link_libraries(streaming_stop_bench PRIVATE speech_recognizer sdk_test_audio testsupport)
add_dependencies(streaming_stop_bench speech_service)
