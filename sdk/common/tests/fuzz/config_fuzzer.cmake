# The configuration parser and the key tables under libFuzzer.
parlomo_add_fuzzer(NAME sdk_config_fuzzer TEST sdk_config_fuzz
  SOURCES fuzz/config_fuzzer.cc
    ${PROJECT_SOURCE_DIR}/sdk/common/config_map.cc
    ${PROJECT_SOURCE_DIR}/sdk/common/config_assistant.cc
    ${PROJECT_SOURCE_DIR}/sdk/common/vu_log.cc
    ${PROJECT_SOURCE_DIR}/sdk/asr/asr_key_tables.cc
    ${PROJECT_SOURCE_DIR}/sdk/tests/fuzz/kwo_log_stub.cc
  SEEDS fuzz/corpus SECONDS 30 MAX_LEN 512)
