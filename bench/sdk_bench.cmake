# SDK benchmarks: voice detection and configuration checking; session start and stop.
pkg_check_modules(BENCH_SPEEX REQUIRED IMPORTED_TARGET speex)
add_executable(sdk_vad_bench ${CMAKE_CURRENT_LIST_DIR}/sdk_vad_bench.cc)
target_link_libraries(sdk_vad_bench PRIVATE kwo_asr_tables kwo_common sdk_test_audio
                                            PkgConfig::BENCH_SPEEX benchmark::benchmark)

# Sessions run against a test engine, so the bench has a folder of its own holding copies
# of kwo_asr and kwo_sys with the engine beside them.
set(sdk_session_bench_dir ${PARLOMO_BIN_DIR}/sdk_session_bench)
add_executable(sdk_session_bench ${CMAKE_CURRENT_LIST_DIR}/sdk_session_bench.cc)
target_link_libraries(sdk_session_bench PRIVATE kwo_asr kwo_sys benchmark::benchmark)
set_target_properties(sdk_session_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${sdk_session_bench_dir})
add_dependencies(sdk_session_bench test_engine_full)
add_custom_command(TARGET sdk_session_bench POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:kwo_asr> ${sdk_session_bench_dir}/$<TARGET_SONAME_FILE_NAME:kwo_asr>
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:kwo_sys> ${sdk_session_bench_dir}/$<TARGET_SONAME_FILE_NAME:kwo_sys>
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:test_engine_full> ${sdk_session_bench_dir}/libkwo_asr_local_ft_recog.so
  VERBATIM)
