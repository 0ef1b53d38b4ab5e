# The start-up layout of a program that is started often and lives briefly.
#
# qv_host_startup_layout(TARGET ORDER_FILE)
#
# The functions that run from exec to the program's first answer, named one
# a line in ORDER_FILE, are placed together at the front of its code, so that
# start-up touches a few contiguous pages of text instead of pages spread
# over all of it (each fault maps the neighbouring pages too, so scattered
# faults make most of the code resident). This takes lld
# (--symbol-ordering-file) and every object of the program compiled with
# -ffunction-sections; prebuilt archives without it move one object at a
# time. Without lld the program links as before.
#
# Its relative relocations are also packed (DT_RELR) where the linker can:
# the loader then reads a few kilobytes of them instead of half a megabyte.
#
# A name in the list that the program lacks is skipped, and a function left
# out only lands among the cold code: a stale list costs start-up time, never
# correctness.
include(CheckLinkerFlag)

# -ffunction-sections for every library of ours that `target` links, found
# once all targets exist.
function(qv_function_sections_closure target)
  set(seen "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(aliased ${t} ALIASED_TARGET)
    if(aliased)
      list(APPEND todo ${aliased})
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "EXECUTABLE")
      target_compile_options(${t} PRIVATE -ffunction-sections)
    endif()
    qv_direct_target_deps(${t} deps)
    list(APPEND todo ${deps})
  endwhile()
endfunction()

function(qv_host_startup_layout target order_file)
  # The newest lld first: lld 15 and later also pack relocations for glibc.
  file(GLOB llvm_bins LIST_DIRECTORIES true /usr/lib/llvm-*/bin)
  list(SORT llvm_bins COMPARE NATURAL ORDER DESCENDING)
  find_program(QV_LLD NAMES ld.lld HINTS ${llvm_bins})
  set(link_options "")
  if(QV_LLD)
    # gcc looks for ld.lld in the -B folder first.
    get_filename_component(lld_dir "${QV_LLD}" DIRECTORY)
    # lld exports a definition that any shared library on the command line
    # refers to, needed or not: the static C++ runtime's and libcrypto's
    # symbols would fill the dynamic symbol table, which the loader searches
    # first for every lookup (and a library opened later would bind to them).
    # Symbols from archives stay local, as with the default linker.
    set(link_options -fuse-ld=lld -B${lld_dir} LINKER:--exclude-libs,ALL
        LINKER:--symbol-ordering-file=${order_file} LINKER:--no-warn-symbol-ordering)
    set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=lld -B${lld_dir})
    check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" QV_LLD_PACKS_RELOCATIONS)
    set(packs ${QV_LLD_PACKS_RELOCATIONS})
    # The deferred call's arguments are read when it runs: the name goes in now.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]]
                              CALL qv_function_sections_closure [[${target}]])")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${order_file})
  else()
    message(STATUS "${target}: no lld, linked without its start-up order")
    check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" QV_LD_PACKS_RELOCATIONS)
    set(packs ${QV_LD_PACKS_RELOCATIONS})
  endif()
  if(packs)
    list(APPEND link_options LINKER:-z,pack-relative-relocs)
  endif()
  target_link_options(${target} PRIVATE ${link_options})
endfunction()
