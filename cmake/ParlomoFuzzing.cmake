# Fuzz targets of the parsers of outside input. libFuzzer comes with clang while the project
# builds with the default compiler, so each fuzzer is compiled by one clang++ command from the
# sources it names, into the program folder, and runs as a ctest entry labelled "fuzz".
# Nothing is built in the sanitizer builds (they run other labels) or where clang++ or its
# fuzzer runtime is missing.
find_program(PARLOMO_CLANGXX NAMES clang++ clang++-14)
set(PARLOMO_FUZZING OFF)
if(PARLOMO_CLANGXX AND NOT PARLOMO_SANITIZE AND NOT PARLOMO_TSAN)
  execute_process(COMMAND ${PARLOMO_CLANGXX} -print-file-name=libclang_rt.fuzzer-x86_64.a
                  OUTPUT_VARIABLE _parlomo_fuzzer_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(EXISTS "${_parlomo_fuzzer_runtime}")
    set(PARLOMO_FUZZING ON)
  endif()
endif()
if(NOT PARLOMO_FUZZING AND NOT PARLOMO_SANITIZE AND NOT PARLOMO_TSAN)
  message(STATUS "fuzz targets not built: no clang++ with libFuzzer")
endif()

# parlomo_add_fuzzer(NAME <target> SOURCES <files...>
#                    [TEST <ctest name>] [FLAGS <more clang++ arguments...>]
#                    [DEPENDS <files or targets the build needs...>]
#                    [RUNTIME_TARGETS <targets the fuzzer loads at run time...>]
#                    [SEEDS <folder>] [SECONDS <n>] [MAX_LEN <bytes>] [RSS_MB <mb>])
# Sources are relative to the current folder unless absolute; the headers beside them count
# as dependencies. The run keeps what it finds in a scratch corpus in the build tree (the
# seeds stay untouched) and writes crashing inputs there too. Defaults: 20 s, inputs up to
# 4096 bytes, 1024 MB.
function(parlomo_add_fuzzer)
  if(NOT PARLOMO_FUZZING)
    return()
  endif()
  cmake_parse_arguments(F "" "NAME;TEST;SEEDS;SECONDS;MAX_LEN;RSS_MB"
                        "SOURCES;FLAGS;DEPENDS;RUNTIME_TARGETS" ${ARGN})
  if(NOT F_TEST)
    set(F_TEST ${F_NAME})
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 20)
  endif()
  if(NOT F_MAX_LEN)
    set(F_MAX_LEN 4096)
  endif()
  if(NOT F_RSS_MB)
    set(F_RSS_MB 1024)
  endif()

  set(sources "")
  set(headers "")
  foreach(source ${F_SOURCES})
    if(NOT IS_ABSOLUTE ${source})
      set(source ${CMAKE_CURRENT_SOURCE_DIR}/${source})
    endif()
    list(APPEND sources ${source})
    get_filename_component(folder ${source} DIRECTORY)
    file(GLOB beside CONFIGURE_DEPENDS ${folder}/*.h)
    list(APPEND headers ${beside})
  endforeach()
  list(REMOVE_DUPLICATES headers)

  set(fuzzer ${PARLOMO_BIN_DIR}/${F_NAME})
  add_custom_command(OUTPUT ${fuzzer}
    COMMAND ${PARLOMO_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined -I${PROJECT_SOURCE_DIR} ${sources} ${F_FLAGS} -o ${fuzzer}
    DEPENDS ${sources} ${headers} ${F_DEPENDS}
    COMMENT "Building the fuzzer ${F_NAME} with clang"
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(${F_NAME} ALL DEPENDS ${fuzzer})
  if(F_RUNTIME_TARGETS)
    add_dependencies(${F_NAME} ${F_RUNTIME_TARGETS})
  endif()

  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}-corpus)
  file(MAKE_DIRECTORY ${corpus})
  set(run ${fuzzer} -max_total_time=${F_SECONDS} -rss_limit_mb=${F_RSS_MB} -max_len=${F_MAX_LEN}
          -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}- ${corpus})
  if(F_SEEDS)
    if(NOT IS_ABSOLUTE ${F_SEEDS})
      set(F_SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/${F_SEEDS})
    endif()
    list(APPEND run ${F_SEEDS})
  endif()
  add_test(NAME ${F_TEST} COMMAND ${run})
  set_tests_properties(${F_TEST} PROPERTIES LABELS fuzz TIMEOUT 120 WORKING_DIRECTORY ${PARLOMO_BIN_DIR})
endfunction()
