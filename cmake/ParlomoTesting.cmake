include(GoogleTest)

# parlomo_add_test(NAME <target> SOURCES <files...> LIBS <libs...> LABELS <labels...>
#                  [TIMEOUT <seconds>] [ENVIRONMENT <VAR=value...>])
# Builds a GoogleTest program and registers it as one ctest entry. Labels keep slow
# suites apart: unit, desktop (starts its own Xvfb), recognition, service, fuzz.
function(parlomo_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_color=no)
  set_tests_properties(${T_NAME} PROPERTIES
    LABELS "${T_LABELS}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENVIRONMENT}"
    WORKING_DIRECTORY ${PARLOMO_BIN_DIR})
endfunction()
