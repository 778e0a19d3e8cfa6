# Throughput of the UTF-8 <-> UTF-16 conversions next to iconv and Qt on the same text.
add_executable(text_codec_bench ${CMAKE_CURRENT_LIST_DIR}/text_codec_bench.cc)
target_link_libraries(text_codec_bench PRIVATE platform benchmark::benchmark Qt6::Core)
