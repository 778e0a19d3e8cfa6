# Real-time factor of the speech service: a stop round trip over TCP next to the bare
# PocketSphinx decode of the same audio, measured in the same run.
add_executable(speech_service_bench ${CMAKE_CURRENT_LIST_DIR}/speech_service_bench.cc ${CMAKE_CURRENT_LIST_DIR}/spoken_sample.cc)
target_link_libraries(speech_service_bench PRIVATE speech_service_core testsupport)
add_dependencies(speech_service_bench speech_service)
