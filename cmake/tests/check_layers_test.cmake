# Runs check_layers.cmake over small graphs: each must pass or fail as stated
# (dependencies are written with "," here, as ";" separates the cases).
#   cmake -DSOURCE=<cmake folder> -P check_layers_test.cmake
cmake_minimum_required(VERSION 3.25)
set(cases
  "pass|a 0 \nb 0 a\nw 2 b\nc 8 w,b,a\nt testing c,a\n"
  "pass|a 0 qv_asio\n"
  "fail|dependency cycle: a -> b -> a|a 0 b\nb 0 a\n"
  "fail|dependency cycle: b -> c -> d -> b|a 1 b\nb 1 c\nc 1 d\nd 1 b\n"
  "fail|a (foundation) depends up the layers on m (crypto, model, ssh, confidential computing or release signing)|a 0 m\nm 1 \n"
  "fail|i (qv-ipc) depends up the layers on d (a deliverable's component)|i 3 d\nd 8 \n"
  "fail|w (the desktop wing) depends up the layers on i (qv-ipc)|w 2 i\ni 3 \n"
  "fail|v (the SDK's vocabulary) depends up the layers on s (the SDK's items)|v 5 s\ns 6 \n"
  "fail|s (the SDK's items) depends up the layers on c (the SDK's enclave client)|s 6 c\nc 7 \n"
  "fail|a depends on the test-only t|a 2 t\nt testing \n")
set(i 0)
foreach(c IN LISTS cases)
  math(EXPR i "${i} + 1")
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 expect)
  list(GET parts -1 graph_text)
  string(REPLACE "\\n" "\n" graph_text "${graph_text}")
  string(REPLACE "," ";" graph_text "${graph_text}")
  set(graph "${CMAKE_CURRENT_BINARY_DIR}/check_layers_case_${i}.txt")
  file(WRITE "${graph}" "${graph_text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DGRAPH=${graph} -P ${SOURCE}/check_layers.cmake
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  file(REMOVE "${graph}")
  if(expect STREQUAL "pass" AND rc)
    message(FATAL_ERROR "case ${i}: refused a sound graph:\n${err}")
  elseif(expect STREQUAL "fail")
    list(GET parts 1 want)
    if(NOT rc)
      message(FATAL_ERROR "case ${i}: accepted a graph with: ${want}")
    endif()
    string(FIND "${err}" "${want}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "case ${i}: expected \"${want}\" in:\n${err}")
    endif()
  endif()
endforeach()
message(STATUS "check_layers: ${i} cases")
