# Key-up to text: the real program under a private Xvfb against a scripted speech service
# that answers at once, beside a bare clipboard-plus-paste round trip as the floor, in the
# same run. A program that prints figures; not a test (it needs 127.0.0.1:2225 for itself).
add_executable(keyup_to_text_bench ${CMAKE_CURRENT_LIST_DIR}/keyup_to_text_bench.cc)
target_include_directories(keyup_to_text_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(keyup_to_text_bench PRIVATE platform_x11 testsupport Qt6::Widgets X11::X11 X11::Xtst)
add_dependencies(keyup_to_text_bench parlomo text_window)
