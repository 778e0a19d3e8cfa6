# CPU per real-time request of the cloud engine plug-in through kwo_asr, next to a bare
# libcurl multi loop posting the same bodies to the same loopback server in the same run.
# The plug-in is found beside libkwo_asr in the program folder.
pkg_check_modules(BENCH_CURL REQUIRED IMPORTED_TARGET libcurl)
add_executable(cloud_recog_bench ${CMAKE_CURRENT_LIST_DIR}/cloud_recog_bench.cc)
target_link_libraries(cloud_recog_bench PRIVATE kwo_asr kwo_sys PkgConfig::BENCH_CURL)
add_dependencies(cloud_recog_bench kwo_asr_cloud_recog)
