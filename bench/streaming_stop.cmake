# Stop to reply of the speech recognizer for short, medium and long utterances: decoding
# while the key is held against decoding the whole recording after the stop, in one run.
add_executable(streaming_stop_bench ${CMAKE_CURRENT_LIST_DIR}/streaming_stop_bench.cc ${CMAKE_CURRENT_LIST_DIR}/spoken_sample.cc)
target_link_libraries(streaming_stop_bench PRIVATE speech_recognizer sdk_test_audio testsupport)
