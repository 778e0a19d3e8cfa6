# The recorder's configuration rules under libFuzzer.
parlomo_add_fuzzer(NAME kwo_recorder_config_fuzzer TEST kwo_recorder_config_fuzz
  SOURCES fuzz/recorder_config_fuzzer.cc
    ${PROJECT_SOURCE_DIR}/sdk/common/config_map.cc
    ${PROJECT_SOURCE_DIR}/sdk/recorder/recorder_config.cc
    ${PROJECT_SOURCE_DIR}/sdk/tests/fuzz/kwo_log_stub.cc
  SEEDS fuzz/corpus MAX_LEN 512)
