# Recorder hand-off latency: from a block leaving the sound device (the listener's data
# message) to the kwo_asr_recog call that feeds it, with the machine idle and with every
# core busy, next to a bare event hand-off between two threads in the same run. The device
# and the core are doubles that stamp the block; the recorder in between is the product's.
if(TARGET kwo_recorder_core)
  add_executable(recorder_latency_bench ${CMAKE_CURRENT_LIST_DIR}/recorder_latency_bench.cc)
  target_link_libraries(recorder_latency_bench PRIVATE kwo_recorder_core)
endif()
