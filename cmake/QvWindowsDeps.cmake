# The libraries of the Windows build. Debian packages the header-only ones
# (fmt, tl::expected, Asio) for the host system only, so they are taken from
# the host's headers through a folder that holds nothing else (the whole
# /usr/include would bring the host's C library along), and GoogleTest is
# built from the sources Debian ships. Debian has no mingw-w64 OpenSSL, ICU,
# nghttp2, libcurl, PCRE2 or zxcvbn: scripts/windows-deps cross-builds them
# from Debian's source packages into a cache outside the tree and says where
# in deps.cmake there.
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

if(DEFINED ENV{QV_WINDOWS_DEPS_DIR})
  set(QV_WINDOWS_DEPS_DEFAULT "$ENV{QV_WINDOWS_DEPS_DIR}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(QV_WINDOWS_DEPS_DEFAULT "$ENV{XDG_CACHE_HOME}/qv-windows-deps")
else()
  set(QV_WINDOWS_DEPS_DEFAULT "$ENV{HOME}/.cache/qv-windows-deps")
endif()
set(QV_WINDOWS_DEPS_DIR "${QV_WINDOWS_DEPS_DEFAULT}" CACHE PATH
    "Where scripts/windows-deps put the cross-built libraries")
if(NOT EXISTS "${QV_WINDOWS_DEPS_DIR}/deps.cmake")
  message(FATAL_ERROR "No cross-built libraries in ${QV_WINDOWS_DEPS_DIR}: run scripts/windows-deps")
endif()
include("${QV_WINDOWS_DEPS_DIR}/deps.cmake")
if(NOT QV_WIN_CURL_ROOT OR NOT QV_WIN_PCRE2_ROOT OR NOT QV_WIN_ZXCVBN_ROOT)
  message(FATAL_ERROR "${QV_WINDOWS_DEPS_DIR} predates libcurl, PCRE2 and zxcvbn: run scripts/windows-deps")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QV_WINDOWS_DEPS_DIR}/deps.cmake")

# Static libcrypto and libssl; on Windows they use the socket library, the
# system's random source and its certificate stores.
add_library(OpenSSL::Crypto STATIC IMPORTED GLOBAL)
set_target_properties(OpenSSL::Crypto PROPERTIES
  IMPORTED_LOCATION "${QV_WIN_OPENSSL_ROOT}/lib/libcrypto.a"
  INTERFACE_INCLUDE_DIRECTORIES "${QV_WIN_OPENSSL_ROOT}/include"
  INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;advapi32;user32;bcrypt")
add_library(OpenSSL::SSL STATIC IMPORTED GLOBAL)
set_target_properties(OpenSSL::SSL PROPERTIES
  IMPORTED_LOCATION "${QV_WIN_OPENSSL_ROOT}/lib/libssl.a"
  INTERFACE_INCLUDE_DIRECTORIES "${QV_WIN_OPENSSL_ROOT}/include"
  INTERFACE_LINK_LIBRARIES OpenSSL::Crypto)

# ICU's common library with its small data package, linked statically.
add_library(qv_icu_data STATIC IMPORTED GLOBAL)
set_target_properties(qv_icu_data PROPERTIES
  IMPORTED_LOCATION "${QV_WIN_ICU_ROOT}/lib/libsicudt.a")
add_library(ICU::uc STATIC IMPORTED GLOBAL)
set_target_properties(ICU::uc PROPERTIES
  IMPORTED_LOCATION "${QV_WIN_ICU_ROOT}/lib/libsicuuc.a"
  INTERFACE_INCLUDE_DIRECTORIES "${QV_WIN_ICU_ROOT}/include"
  INTERFACE_COMPILE_DEFINITIONS U_STATIC_IMPLEMENTATION
  INTERFACE_LINK_LIBRARIES qv_icu_data)

# libcurl over the OpenSSL above with HTTP/2 from nghttp2, all static.
add_library(qv_nghttp2 STATIC IMPORTED GLOBAL)
set_target_properties(qv_nghttp2 PROPERTIES
  IMPORTED_LOCATION "${QV_WIN_NGHTTP2_ROOT}/lib/libnghttp2.a"
  INTERFACE_COMPILE_DEFINITIONS NGHTTP2_STATICLIB
  INTERFACE_LINK_LIBRARIES ws2_32)
add_library(CURL::libcurl STATIC IMPORTED GLOBAL)
set_target_properties(CURL::libcurl PROPERTIES
  IMPORTED_LOCATION "${QV_WIN_CURL_ROOT}/lib/libcurl.a"
  INTERFACE_INCLUDE_DIRECTORIES "${QV_WIN_CURL_ROOT}/include"
  INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
  INTERFACE_LINK_LIBRARIES "qv_nghttp2;OpenSSL::SSL;ws2_32;crypt32;bcrypt;advapi32;iphlpapi")

# PCRE2's 8-bit library, by the name the host build's pkg-config gives it.
add_library(PkgConfig::PCRE2 STATIC IMPORTED GLOBAL)
set_target_properties(PkgConfig::PCRE2 PROPERTIES
  IMPORTED_LOCATION "${QV_WIN_PCRE2_ROOT}/lib/libpcre2-8.a"
  INTERFACE_INCLUDE_DIRECTORIES "${QV_WIN_PCRE2_ROOT}/include"
  INTERFACE_COMPILE_DEFINITIONS PCRE2_STATIC)

# zxcvbn, where the password-strength component looks for it.
set(QV_ZXCVBN_LIBRARY "${QV_WIN_ZXCVBN_ROOT}/lib/libzxcvbn.a")
set(QV_ZXCVBN_INCLUDE "${QV_WIN_ZXCVBN_ROOT}/include")

# Windows 10 is the oldest system served.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX
                        WIN32_LEAN_AND_MEAN)

# Only the test programs need GoogleTest: without its sources the
# deliverables still configure and build, and a test program names the
# missing header when it is built.
set(QV_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources, for the test programs")
if(EXISTS "${QV_GTEST_SOURCE_DIR}/CMakeLists.txt")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory("${QV_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
else()
  message(STATUS "GoogleTest sources not found in ${QV_GTEST_SOURCE_DIR}: the test programs cannot be built")
  foreach(t gtest gmock gtest_main gmock_main)
    add_library(GTest::${t} INTERFACE IMPORTED)
  endforeach()
endif()
# GoogleTest's own build names its targets GTest::gtest, GTest::gmock, ...
