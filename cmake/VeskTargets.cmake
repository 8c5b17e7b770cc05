# vesk_library(NAME [INTERFACE] [SOURCES ...] [DEPS ...] [PRIVATE_DEPS ...]):
# the one library of the folder whose CMakeLists calls it. Its headers are
# included from the project root ("platform/engine/element.h"), but only by
# the targets that depend on it: each library's include folder holds nothing
# but its own folder, so an include of a folder the library does not depend
# on fails to compile. DEPS are the libraries its headers need (passed on),
# PRIVATE_DEPS those only its sources need.
function(vesk_library name)
  cmake_parse_arguments(ARG "INTERFACE" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(stage ${PROJECT_BINARY_DIR}/include/${name})
  get_filename_component(parent ${stage}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${stage}/${folder})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${stage}/${folder} SYMBOLIC)
  endif()
  if(ARG_INTERFACE)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${stage})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${stage})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# vesk_test(NAME SOURCES ... DEPS ... [LABELS ...] [CASES ...]): one
# GoogleTest program, registered with CTest as one test. Tests see the whole
# tree (fixtures are shared between folders). The label "concurrency" marks
# the programs that the ThreadSanitizer build runs. CASES (GoogleTest filters)
# register the program once per case instead, as NAME/CASE, so that long
# cases that mostly wait run side by side.
function(vesk_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS;CASES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(tests)
  if(ARG_CASES)
    foreach(case IN LISTS ARG_CASES)
      add_test(NAME ${name}/${case} COMMAND ${name} --gtest_filter=${case})
      list(APPEND tests ${name}/${case})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name})
    set(tests ${name})
  endif()
  set_tests_properties(${tests} PROPERTIES
    ENVIRONMENT "VESK_RESOURCES=${PROJECT_SOURCE_DIR}/resources;SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy"
    TIMEOUT 600)
  if(ARG_LABELS)
    set_tests_properties(${tests} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# vesk_benchmark(NAME SOURCES ... DEPS ...): one Google Benchmark program.
function(vesk_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT VESK_BUILD_BENCHMARKS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# vesk_fuzzer(NAME SOURCES ... DEPS ...): one libFuzzer program (VESK_FUZZ
# builds only). Like the tests, it sees the whole tree. Its own sources
# treat warnings as errors; the libraries' warnings are GCC's business in the
# other builds, and clang's extra ones in them must not stop a fuzz run.
function(vesk_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_compile_options(${name} PRIVATE -Werror)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
