# The recorder's configuration fuzzer, built with clang's libFuzzer by a custom command when
# one is at hand (the main build uses g++), as the SDK's configuration fuzzer is.
find_program(PARLOMO_CLANGXX NAMES clang++ clang++-14)
set(recorder_fuzzer_usable OFF)
if(PARLOMO_CLANGXX)
  execute_process(COMMAND ${PARLOMO_CLANGXX} -print-file-name=libclang_rt.fuzzer-x86_64.a
                  OUTPUT_VARIABLE recorder_fuzzer_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(EXISTS "${recorder_fuzzer_runtime}")
    set(recorder_fuzzer_usable ON)
  endif()
endif()

if(recorder_fuzzer_usable)
  set(fuzz_sources
    ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/recorder_config_fuzzer.cc
    ${PROJECT_SOURCE_DIR}/sdk/common/config_map.cc
    ${PROJECT_SOURCE_DIR}/sdk/recorder/recorder_config.cc)
  set(fuzzer ${PARLOMO_BIN_DIR}/kwo_recorder_config_fuzzer)
  add_custom_command(OUTPUT ${fuzzer}
    COMMAND ${PARLOMO_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
            -I${PROJECT_SOURCE_DIR} ${fuzz_sources} -o ${fuzzer}
    DEPENDS ${fuzz_sources}
    COMMENT "Building the recorder configuration fuzzer with clang"
    VERBATIM)
  add_custom_target(kwo_recorder_config_fuzzer ALL DEPENDS ${fuzzer})
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/recorder_config_fuzzer_corpus)
  add_test(NAME kwo_recorder_config_fuzz
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
            ${fuzzer} -max_total_time=20 -max_len=512 -rss_limit_mb=1024
            ${corpus} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus)
  set_tests_properties(kwo_recorder_config_fuzz PROPERTIES LABELS fuzz TIMEOUT 120
                       FIXTURES_REQUIRED kwo_recorder_config_fuzz_corpus)
  add_test(NAME kwo_recorder_config_fuzz_corpus_dir
           COMMAND ${CMAKE_COMMAND} -E make_directory ${corpus})
  set_tests_properties(kwo_recorder_config_fuzz_corpus_dir PROPERTIES
                       FIXTURES_SETUP kwo_recorder_config_fuzz_corpus LABELS fuzz)
endif()
