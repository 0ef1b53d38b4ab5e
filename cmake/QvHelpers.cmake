# Shared build conventions for every component.

set(QV_WARNING_FLAGS -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers -Winvalid-pch)
# GCC 12 reports std::string copies inlined at -O2/-O3 as overlapping or out of
# bounds, and at -O1 takes variant members that the active alternative never
# touches for uninitialized (known false positives); keep them visible as
# warnings.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND QV_WARNING_FLAGS -Wno-error=restrict -Wno-error=array-bounds -Wno-error=stringop-overflow
       -Wno-error=maybe-uninitialized)
endif()

# GCC 12 for mingw-w64 takes Asio's coroutine frames, allocated and freed
# by Asio's own operators, for mismatched new and delete.
if(WIN32)
  list(APPEND QV_WARNING_FLAGS -Wno-mismatched-new-delete)
endif()

# The Windows tests' signed programs (testing/stand-in-desktop, target
# qv-wine-signed-programs): the suites of several components install them.
if(WIN32)
  set(QV_WINE_SIGNED_DIR ${CMAKE_BINARY_DIR}/wine-signed)
endif()

# Appends the target system's back-end files and libraries (ARG_WIN_* or
# ARG_POSIX_*) to ARG_SOURCES and to the list named by `deps`; a macro, so it
# works on the calling function's parsed arguments.
macro(qv_take_backend_lists deps)
  if(WIN32)
    list(APPEND ARG_SOURCES ${ARG_WIN_SOURCES})
    list(APPEND ${deps} ${ARG_WIN_DEPS})
  else()
    list(APPEND ARG_SOURCES ${ARG_POSIX_SOURCES})
    list(APPEND ${deps} ${ARG_POSIX_DEPS})
  endif()
endmacro()

# Refuses a header folder under include*/qv/ of the calling component that is
# neither its own prefix (its name without "qv-", dashes as underscores) nor
# among `published`; headers right under qv/ count as the prefix ".".
function(qv_check_header_prefixes name published)
  string(REGEX REPLACE "^qv-" "" own "${name}")
  string(REPLACE "-" "_" own "${own}")
  foreach(folder include include-posix include-win)
    file(GLOB entries RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/qv"
         "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/qv/*")
    foreach(entry IN LISTS entries)
      if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/qv/${entry}")
        set(prefix "${entry}")
      else()
        set(prefix ".")
      endif()
      if(NOT prefix STREQUAL own AND NOT prefix IN_LIST published)
        message(FATAL_ERROR "${name} publishes ${folder}/qv/${entry}, outside its prefix "
                            "qv/${own}/: name the prefix in its PUBLISHES (and in the README)")
      endif()
    endforeach()
  endforeach()
endfunction()

# qv_component(NAME SOURCES ... [POSIX_SOURCES ...] [WIN_SOURCES ...]
#              [DEPS ...] [PRIVATE_DEPS ...] [POSIX_DEPS ...] [WIN_DEPS ...]
#              [PUBLISHES prefix...])
# A static library with public headers under include/. The operating-system
# back end's files (*_posix.cc, *_win.cc) and the libraries only they use
# (POSIX_DEPS, WIN_DEPS: private) are listed apart and the build takes those
# of the target system, so no component tests the system itself. A public
# header whose declaration differs per back end sits once in include-posix/
# and once in include-win/ under the same name; the build adds the folder of
# the back end it builds. A component without sources becomes an interface
# library. Its headers sit under include/qv/<its name without qv->/;
# PUBLISHES names the other prefixes it publishes ("." for headers right
# under qv/).
function(qv_component name)
  cmake_parse_arguments(ARG "" ""
    "SOURCES;POSIX_SOURCES;WIN_SOURCES;DEPS;PRIVATE_DEPS;POSIX_DEPS;WIN_DEPS;PUBLISHES" ${ARGN})
  qv_check_header_prefixes(${name} "${ARG_PUBLISHES}")
  qv_take_backend_lists(ARG_PRIVATE_DEPS)
  if(WIN32)
    set(backend_include ${CMAKE_CURRENT_SOURCE_DIR}/include-win)
  else()
    set(backend_include ${CMAKE_CURRENT_SOURCE_DIR}/include-posix)
  endif()
  set(includes ${CMAKE_CURRENT_SOURCE_DIR}/include)
  if(IS_DIRECTORY ${backend_include})
    list(APPEND includes ${backend_include})
  endif()
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${includes})
    target_compile_options(${name} PRIVATE ${QV_WARNING_FLAGS})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${includes})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# GoogleTest and GoogleMock are the heaviest headers of every test file, so
# they are compiled once, in a program of their own that is built like the
# tests (same flags, same kind of code), and every test program reuses the
# result. The compiler checks that the result fits the file being compiled
# (-Winvalid-pch makes a misfit an error rather than a silent slow path).
# -fpch-preprocess lets ccache, in preprocessor mode, see which header it
# used. CMAKE_DISABLE_PRECOMPILE_HEADERS=ON turns it off.
set(QV_PCH_FLAGS $<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess>)
function(qv_test_pch)
  if(TARGET qv-test-pch)
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/qv_test_pch.cc)
  file(CONFIGURE OUTPUT ${source} CONTENT "int main() { return 0; }\n")
  add_executable(qv-test-pch EXCLUDE_FROM_ALL ${source})
  target_compile_options(qv-test-pch PRIVATE ${QV_WARNING_FLAGS} ${QV_PCH_FLAGS})
  target_link_libraries(qv-test-pch PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(qv-test-pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

# qv_test(NAME [UNITY] SOURCES ... [POSIX_SOURCES ...] [WIN_SOURCES ...] [DEPS ...]
#         [POSIX_DEPS ...] [WIN_DEPS ...])
# One GoogleTest executable per component, registered with CTest; tests of
# one back end are listed apart like the back end's own files. UNITY
# compiles its files a few at a time as one (CMake's unity build): for
# suites whose files share no file-scope names and were measured to gain.
function(qv_test name)
  cmake_parse_arguments(ARG "UNITY" "" "SOURCES;POSIX_SOURCES;WIN_SOURCES;DEPS;POSIX_DEPS;WIN_DEPS" ${ARGN})
  qv_take_backend_lists(ARG_DEPS)
  # A component whose tests all need the other back end has none here.
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QV_WARNING_FLAGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} qv-test-support GTest::gtest GTest::gmock GTest::gtest_main)
  qv_test_pch()
  target_precompile_headers(${name} REUSE_FROM qv-test-pch)
  target_compile_options(${name} PRIVATE ${QV_PCH_FLAGS})
  if(ARG_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()

# qv_program(NAME SOURCES ... [POSIX_SOURCES ...] [WIN_SOURCES ...] [DEPS ...]
#            [POSIX_DEPS ...] [WIN_DEPS ...] [OUTPUT_NAME name])
# The back end's files and libraries are listed apart, as for qv_component.
function(qv_program name)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME"
    "SOURCES;POSIX_SOURCES;WIN_SOURCES;DEPS;POSIX_DEPS;WIN_DEPS" ${ARGN})
  qv_take_backend_lists(ARG_DEPS)
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QV_WARNING_FLAGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  if(ARG_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
endfunction()

# qv_bench(NAME SOURCES ... [DEPS ...]) - Google Benchmark executable, built, not run by CI;
# its rows for scripts/bench's table come from qv-bench (qv/bench/table.h).
function(qv_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT QV_BUILD_BENCHMARKS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QV_WARNING_FLAGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} qv-bench benchmark::benchmark)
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

# The floor of a component folder (relative to the root), as check_layers.cmake
# reads it, from the bottom up: 0 foundation; 1 crypto, model, ssh,
# confidential computing and release signing; 2 the desktop application's
# wing; 3 qv-ipc; 4 to 7 the SDK's account client, vocabulary, items and
# enclave client; 8 the SDK core and the other deliverables' components;
# "testing" for test-only code. Empty for folders outside the components.
function(qv_folder_layer rel out)
  if(rel MATCHES "^foundation/")
    set(layer 0)
  elseif(rel MATCHES "^(crypto|model|ssh|confidential-computing|release-signing)/")
    set(layer 1)
  elseif(rel MATCHES "^desktop/")
    set(layer 2)
  elseif(rel MATCHES "^qv-ipc(/|$)")
    set(layer 3)
  elseif(rel MATCHES "^sdk/qv-sdk-account-client(/|$)")
    set(layer 4)
  elseif(rel MATCHES "^sdk/qv-sdk-vocabulary(/|$)")
    set(layer 5)
  elseif(rel MATCHES "^sdk/qv-sdk-items(/|$)")
    set(layer 6)
  elseif(rel MATCHES "^sdk/qv-sdk-cc-client(/|$)")
    set(layer 7)
  elseif(rel MATCHES "^(sdk/qv-sdk-lib-core|native-messaging/|mcp/|quorvane-ipc-client)")
    set(layer 8)
  elseif(rel MATCHES "^testing/")
    set(layer testing)
  else()
    set(layer "")
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

function(qv_collect_libraries dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  set(found "")
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(STATIC|SHARED|MODULE|INTERFACE)_LIBRARY$")
      list(APPEND found ${t})
    endif()
  endforeach()
  foreach(sub IN LISTS subdirs)
    qv_collect_libraries("${sub}" more)
    list(APPEND found ${more})
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The targets that `t` links directly: its own link libraries (an interface
# library has none) and its interface ones, `$<LINK_ONLY:...>` unwrapped.
function(qv_direct_target_deps t out)
  get_target_property(type ${t} TYPE)
  set(deps "")
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${t} LINK_LIBRARIES)
    if(direct)
      list(APPEND deps ${direct})
    endif()
  endif()
  get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
  if(iface)
    list(APPEND deps ${iface})
  endif()
  set(names "")
  foreach(d IN LISTS deps)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" d "${d}")
    if(TARGET ${d} AND NOT d STREQUAL t)
      list(APPEND names ${d})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Writes every library target of the tree with its layer and its direct
# dependencies, then checks them (cycles, dependencies up the layers). Run
# once, at the end of the root CMakeLists.txt.
function(qv_check_component_graph)
  qv_collect_libraries("${CMAKE_SOURCE_DIR}" libraries)
  set(text "")
  foreach(t IN LISTS libraries)
    get_target_property(src ${t} SOURCE_DIR)
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${src}")
    qv_folder_layer("${rel}" layer)
    if(layer STREQUAL "")
      continue()
    endif()
    qv_direct_target_deps(${t} names)
    list(JOIN names ";" joined)
    string(APPEND text "${t} ${layer} ${joined}\n")
  endforeach()
  set(graph "${CMAKE_BINARY_DIR}/component_graph.txt")
  file(WRITE "${graph}" "${text}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DGRAPH=${graph} -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
    RESULT_VARIABLE failed ERROR_VARIABLE why)
  if(failed)
    message(FATAL_ERROR "${why}")
  endif()
endfunction()

# qv_fuzz_target(NAME SOURCES ... [DEPS ...] CORPUS DIR... [DICT FILE] [MUTATIONS N])
# A fuzz target: SOURCES define LLVMFuzzerTestOneInput. Always built as
# NAME-replay, which CTest runs over the checked-in corpus (and N fixed
# mutations of each input, 200 unless given) under whatever compiler builds
# the tree, so a fixed crash stays fixed. With QV_BUILD_FUZZERS (clang;
# scripts/fuzz) also built as the libFuzzer program NAME and listed, with its
# first corpus folder, for scripts/fuzz. DICT is a libFuzzer dictionary of
# the input's tokens, used by both.
function(qv_fuzz_target name)
  cmake_parse_arguments(ARG "" "DICT;MUTATIONS" "SOURCES;DEPS;CORPUS" ${ARGN})
  # Fuzzing and its replays belong to the host build.
  if(WIN32)
    return()
  endif()
  set(options)
  if(ARG_MUTATIONS)
    list(APPEND options --mutations ${ARG_MUTATIONS})
  endif()
  if(ARG_DICT)
    list(APPEND options --dict ${ARG_DICT})
  endif()
  add_executable(${name}-replay ${ARG_SOURCES})
  target_compile_options(${name}-replay PRIVATE ${QV_WARNING_FLAGS})
  target_link_libraries(${name}-replay PRIVATE ${ARG_DEPS} qv-fuzz-replay)
  add_test(NAME ${name}-replay COMMAND ${name}-replay ${ARG_CORPUS} ${options})
  set_tests_properties(${name}-replay PROPERTIES TIMEOUT 600)
  if(QV_BUILD_FUZZERS)
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${QV_WARNING_FLAGS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    list(GET ARG_CORPUS 0 corpus)
    set_property(GLOBAL APPEND PROPERTY QV_FUZZ_TARGETS
                 "${name}\t$<TARGET_FILE:${name}>\t${corpus}\t${ARG_DICT}")
  endif()
endfunction()

# Writes fuzz-targets.tsv (name, program, corpus, dictionary) into the build folder.
function(qv_write_fuzz_targets)
  get_property(targets GLOBAL PROPERTY QV_FUZZ_TARGETS)
  string(REPLACE ";" "\n" lines "${targets}")
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets.tsv CONTENT "${lines}\n")
endfunction()

# qv_deliverable(TARGET DESCRIPTION text): one of the four deliverables.
# It is installed into the install folder's top (cmake --install), beside
# the desktop application; on Windows it gets its version resource (the
# project's version, its description and file name), which the system shows
# and installers compare.
function(qv_deliverable target)
  cmake_parse_arguments(ARG "" "DESCRIPTION" "" ${ARGN})
  install(TARGETS ${target} RUNTIME DESTINATION . LIBRARY DESTINATION .)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(output ${target} OUTPUT_NAME)
  if(NOT output)
    set(output ${target})
  endif()
  get_target_property(suffix ${target} SUFFIX)
  if(NOT suffix)
    if(type STREQUAL "EXECUTABLE")
      set(suffix .exe)
    else()
      set(suffix .dll)
    endif()
  endif()
  if(type STREQUAL "EXECUTABLE")
    set(QV_VR_TYPE VFT_APP)
  else()
    set(QV_VR_TYPE VFT_DLL)
  endif()
  set(QV_VR_NAME ${output})
  set(QV_VR_FILE ${output}${suffix})
  set(QV_VR_DESCRIPTION "${ARG_DESCRIPTION}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_win.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
