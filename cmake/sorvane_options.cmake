# Warnings and sanitizer flags shared by every target of the project.
if(MSVC)
  add_compile_options(/W4 /permissive-)
else()
  add_compile_options(-Wall -Wextra -Wimplicit-fallthrough -Wno-unused-parameter)
endif()

if(SORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

option(SORVANE_TSAN "Build with ThreadSanitizer (for the concurrency tests)" OFF)
if(SORVANE_TSAN)
  if(SORVANE_SANITIZE OR SORVANE_FUZZ)
    message(FATAL_ERROR "SORVANE_TSAN cannot be combined with SORVANE_SANITIZE or SORVANE_FUZZ")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(SORVANE_FUZZ)
  # Every library is instrumented for coverage; only the fuzz executables link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# sorvane_add_test(<name> SOURCES <files...> LIBS <libs...>): one GoogleTest program, registered with ctest.
function(sorvane_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    SORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    SORVANE_CORPUS_DIR="${PROJECT_SOURCE_DIR}/../shared/corpus/web")
  if(CMAKE_CROSSCOMPILING)
    # Listing the cases needs the emulator: done when ctest runs, not at
    # build time, and with room for the emulator's start.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# GCC 12 reports -Wrestrict for `"literal" + std::string` at -O2 (a known false positive).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()

# sorvane_add_fuzz_replay(<target> <fuzz source> <seed dir> LIBS <libs...>): runs
# a fuzz target's saved inputs under ctest, without libFuzzer.
function(sorvane_add_fuzz_replay name source seeds)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name}_replay ${source} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cc)
  target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS})
  add_test(NAME ${name}_replay COMMAND ${name}_replay ${seeds})
endfunction()
