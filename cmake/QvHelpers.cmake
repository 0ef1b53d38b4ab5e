# Shared build conventions for every component.

set(QV_WARNING_FLAGS -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)
# GCC 12 reports std::string copies inlined at -O2/-O3 as overlapping or out of
# bounds (known libstdc++ false positives); keep them visible as warnings.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND QV_WARNING_FLAGS -Wno-error=restrict -Wno-error=array-bounds -Wno-error=stringop-overflow)
endif()

# qv_component(NAME SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A static library with public headers under include/. A component without
# sources becomes an interface library.
function(qv_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_compile_options(${name} PRIVATE ${QV_WARNING_FLAGS})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# qv_test(NAME SOURCES ... [DEPS ...])
# One GoogleTest executable per component, registered with CTest.
function(qv_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QV_WARNING_FLAGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} qv-test-support GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()

# qv_program(NAME SOURCES ... [DEPS ...])
function(qv_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;OUTPUT_NAME" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QV_WARNING_FLAGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  if(ARG_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
endfunction()

# qv_bench(NAME SOURCES ... [DEPS ...]) - Google Benchmark executable, built, not run by CI.
function(qv_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT QV_BUILD_BENCHMARKS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QV_WARNING_FLAGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# Adds every folder matching the patterns that holds a CMakeLists.txt.
function(qv_add_component_dirs)
  foreach(pattern ${ARGN})
    file(GLOB candidates LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/${pattern}")
    list(SORT candidates)
    foreach(dir ${candidates})
      if(IS_DIRECTORY "${dir}" AND EXISTS "${dir}/CMakeLists.txt")
        add_subdirectory("${dir}")
      endif()
    endforeach()
  endforeach()
endfunction()
