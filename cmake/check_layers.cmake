# Checks the component dependency graph written by qv_write_component_graph():
# no cycle, and no dependency pointing up the floors (foundation; crypto,
# model, ssh, confidential computing and release signing; the desktop
# application's wing; qv-ipc; the SDK's account client, vocabulary, items and
# enclave client, in this order; the SDK core and the other deliverables'
# components; testing/ may use anything and nothing but testing/ may use it).
# CMake reports neither for static libraries.
#
#   cmake -DGRAPH=<file> -P check_layers.cmake
#
# Each line of the file: "<target> <layer> <dep>;<dep>;..." (layer "testing"
# for test-only code).
cmake_minimum_required(VERSION 3.25)
if(NOT GRAPH)
  message(FATAL_ERROR "check_layers: pass -DGRAPH=<file>")
endif()
file(STRINGS "${GRAPH}" lines)
set(names "")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([^ ]+) ([^ ]+) ?(.*)$" _ "${line}")
  set(name "${CMAKE_MATCH_1}")
  list(APPEND names "${name}")
  set(layer_${name} "${CMAKE_MATCH_2}")
  set(deps_${name} "${CMAKE_MATCH_3}")
endforeach()

set(problems "")
set(layer_names "foundation" "crypto, model, ssh, confidential computing or release signing"
  "the desktop wing" "qv-ipc" "the SDK's account client" "the SDK's vocabulary" "the SDK's items"
  "the SDK's enclave client" "a deliverable's component")
foreach(name IN LISTS names)
  foreach(dep IN LISTS deps_${name})
    if(NOT DEFINED layer_${dep})
      continue()
    endif()
    if(layer_${dep} STREQUAL "testing")
      if(NOT layer_${name} STREQUAL "testing")
        list(APPEND problems "${name} depends on the test-only ${dep}")
      endif()
    elseif(NOT layer_${name} STREQUAL "testing" AND layer_${dep} GREATER layer_${name})
      list(GET layer_names ${layer_${name}} from)
      list(GET layer_names ${layer_${dep}} to)
      list(APPEND problems "${name} (${from}) depends up the layers on ${dep} (${to})")
    endif()
  endforeach()
endforeach()

# Depth-first search; state_<n> is 1 while <n> is on the path, 2 when done.
function(visit name path)
  set(state_${name} 1 PARENT_SCOPE)
  set(state_${name} 1)
  foreach(dep IN LISTS deps_${name})
    if(NOT DEFINED layer_${dep})
      continue()
    endif()
    if("${state_${dep}}" STREQUAL "1")
      list(APPEND path "${name}" "${dep}")
      list(FIND path "${dep}" at)
      list(SUBLIST path ${at} -1 cycle)
      list(JOIN cycle " -> " text)
      set(cycle_found "${text}" PARENT_SCOPE)
      return()
    elseif(NOT "${state_${dep}}" STREQUAL "2")
      set(next ${path})
      list(APPEND next ${name})
      visit(${dep} "${next}")
      if(cycle_found)
        set(cycle_found "${cycle_found}" PARENT_SCOPE)
        return()
      endif()
      foreach(n IN LISTS names)
        if(DEFINED state_${n})
          set(state_${n} "${state_${n}}" PARENT_SCOPE)
        endif()
      endforeach()
    endif()
  endforeach()
  set(state_${name} 2 PARENT_SCOPE)
endfunction()

set(cycle_found "")
foreach(name IN LISTS names)
  if(NOT DEFINED state_${name})
    visit(${name} "")
    if(cycle_found)
      list(APPEND problems "dependency cycle: ${cycle_found}")
      break()
    endif()
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "Component dependencies break the layer order:\n  ${text}")
endif()
