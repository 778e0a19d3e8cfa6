# Real-time factor of the cloud service: /recognise one-shot and in real-time pieces next to
# the bare shared recognizer on the same audio, measured in the same run.
add_executable(cloud_service_bench ${CMAKE_CURRENT_LIST_DIR}/cloud_service_bench.cc ${CMAKE_CURRENT_LIST_DIR}/spoken_sample.cc)
target_link_libraries(cloud_service_bench PRIVATE cloud_service_core testsupport)
add_dependencies(cloud_service_bench cloud_service)
