# The libraries of the Windows build. Debian packages the header-only ones
# (fmt, tl::expected, Asio) for the host system only and has no mingw-w64
# OpenSSL, libcurl, ICU or PCRE2, so the header-only libraries are taken from
# the host's headers through a folder that holds nothing else (the whole
# /usr/include would bring the host's C library along), GoogleTest is built
# from the sources Debian ships, and the system's own services stand in for
# the rest (see the component list in the root CMakeLists.txt).
set(QV_HOST_HEADERS "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${QV_HOST_HEADERS}")
foreach(entry fmt tl asio asio.hpp nlohmann)
  if(NOT EXISTS "${QV_HOST_HEADERS}/${entry}")
    file(CREATE_LINK "/usr/include/${entry}" "${QV_HOST_HEADERS}/${entry}" SYMBOLIC)
  endif()
endforeach()

find_package(Threads REQUIRED)

add_library(qv_host_headers INTERFACE)
target_include_directories(qv_host_headers SYSTEM INTERFACE "${QV_HOST_HEADERS}")

add_library(qv_fmt INTERFACE)
target_compile_definitions(qv_fmt INTERFACE FMT_HEADER_ONLY)
target_link_libraries(qv_fmt INTERFACE qv_host_headers)
add_library(fmt::fmt ALIAS qv_fmt)

add_library(qv_nlohmann_json INTERFACE)
target_link_libraries(qv_nlohmann_json INTERFACE qv_host_headers)
add_library(nlohmann_json::nlohmann_json ALIAS qv_nlohmann_json)

add_library(qv_expected INTERFACE)
target_link_libraries(qv_expected INTERFACE qv_host_headers)
add_library(tl::expected ALIAS qv_expected)

# Windows 10 is the oldest system served.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX
                        WIN32_LEAN_AND_MEAN)

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
# GoogleTest's own build names its targets GTest::gtest, GTest::gmock, ...
