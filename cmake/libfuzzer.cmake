# The project's libFuzzer targets. libFuzzer needs clang, while the project builds with its default
# compiler, so each fuzzer is compiled by a direct clang++ command, and build/fuzz/run_fuzz_NAME.sh
# SECONDS runs it over its seed corpus (`make fuzz` calls them; CI with a short budget). Without
# ZT_FUZZ or clang++ the script says so and fails.
#
#   zt_libfuzzer(NAME name WHAT "what it fuzzes" SOURCES ... [DEPENDS ...] [DEFINES ...]
#                DICT file CORPUS folder MAX_LEN bytes [CORPUS_TARGET target])
if(ZT_FUZZ)
  find_program(ZT_CLANGXX NAMES clang++ clang++-14)
endif()

function(zt_libfuzzer)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;WHAT;DICT;CORPUS;MAX_LEN;CORPUS_TARGET"
                        "SOURCES;DEPENDS;DEFINES")
  set(script ${CMAKE_BINARY_DIR}/fuzz/run_fuzz_${arg_NAME}.sh)
  if(NOT ZT_FUZZ)
    file(WRITE ${script} "#!/bin/sh\necho 'the ${arg_WHAT} fuzzer is off in this build (ZT_FUZZ=OFF)' >&2\nexit 1\n")
    return()
  endif()
  if(NOT ZT_CLANGXX)
    file(WRITE ${script} "#!/bin/sh\necho 'clang++ was not found: the ${arg_WHAT} fuzzer is not built' >&2\nexit 1\n")
    message(STATUS "clang++ not found: the ${arg_WHAT} fuzzer is not built")
    return()
  endif()
  set(werror)
  if(ZT_WERROR)
    set(werror -Werror)
  endif()
  set(defines ${arg_DEFINES})
  list(TRANSFORM defines PREPEND -D)
  set(binary ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/fuzz_${arg_NAME})
  add_custom_command(
    OUTPUT ${binary}
    COMMAND ${ZT_CLANGXX} -std=c++20 -O1 -g -Wall -Wextra ${werror}
            -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all ${defines}
            -I${CMAKE_SOURCE_DIR} ${arg_SOURCES} -o ${binary}
    DEPENDS ${arg_SOURCES} ${arg_DEPENDS}
    COMMENT "Building the ${arg_WHAT} fuzzer with clang++"
    VERBATIM)
  add_custom_target(fuzz_${arg_NAME} ALL DEPENDS ${binary})
  if(arg_CORPUS_TARGET)
    add_dependencies(fuzz_${arg_NAME} ${arg_CORPUS_TARGET})
  endif()

  # New inputs go to the work folder and findings beside it; the seed corpus stays as written.
  # Inputs above 64 MB of allocation count as failures: nothing is sized from what a file claims
  # before it is checked against the file.
  set(root ${CMAKE_BINARY_DIR}/fuzz)
  file(WRITE ${script}
"#!/bin/sh
# Runs the ${arg_WHAT} fuzzer for the given number of seconds (default 60) over the seed corpus.
set -e
mkdir -p '${root}/${arg_NAME}_work'
exec '${binary}' -max_total_time=\"\${1:-60}\" -max_len=${arg_MAX_LEN} -malloc_limit_mb=64 \\
  -timeout=10 -print_final_stats=1 -dict='${arg_DICT}' \\
  -artifact_prefix='${root}/${arg_NAME}-' '${root}/${arg_NAME}_work' '${arg_CORPUS}'
")
endfunction()
