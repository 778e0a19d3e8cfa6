# The configuration fuzzer needs clang's libFuzzer, while the main build uses g++: it is
# compiled by a custom command with clang++ when one with libFuzzer is at hand.
find_program(PARLOMO_CLANGXX NAMES clang++ clang++-14)
set(config_fuzzer_usable OFF)
if(PARLOMO_CLANGXX)
  execute_process(COMMAND ${PARLOMO_CLANGXX} -print-file-name=libclang_rt.fuzzer-x86_64.a
                  OUTPUT_VARIABLE fuzzer_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(EXISTS "${fuzzer_runtime}")
    set(config_fuzzer_usable ON)
  endif()
endif()

if(config_fuzzer_usable)
  set(fuzz_sources
    ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/config_fuzzer.cc
    ${PROJECT_SOURCE_DIR}/sdk/common/config_map.cc
    ${PROJECT_SOURCE_DIR}/sdk/common/config_assistant.cc
    ${PROJECT_SOURCE_DIR}/sdk/common/vu_log.cc
    ${PROJECT_SOURCE_DIR}/sdk/asr/asr_key_tables.cc)
  set(fuzzer ${PARLOMO_BIN_DIR}/sdk_config_fuzzer)
  add_custom_command(OUTPUT ${fuzzer}
    COMMAND ${PARLOMO_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
            -I${PROJECT_SOURCE_DIR} ${fuzz_sources} -o ${fuzzer}
    DEPENDS ${fuzz_sources}
    COMMENT "Building the configuration fuzzer with clang"
    VERBATIM)
  add_custom_target(sdk_config_fuzzer ALL DEPENDS ${fuzzer})
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/config_fuzzer_corpus)
  add_test(NAME sdk_config_fuzz
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
            ${fuzzer} -max_total_time=30 -max_len=512 -rss_limit_mb=1024
            ${corpus} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus)
  set_tests_properties(sdk_config_fuzz PROPERTIES LABELS fuzz TIMEOUT 120
                       FIXTURES_REQUIRED sdk_config_fuzz_corpus)
  add_test(NAME sdk_config_fuzz_corpus_dir COMMAND ${CMAKE_COMMAND} -E make_directory ${corpus})
  set_tests_properties(sdk_config_fuzz_corpus_dir PROPERTIES FIXTURES_SETUP sdk_config_fuzz_corpus
                       LABELS fuzz)
endif()
