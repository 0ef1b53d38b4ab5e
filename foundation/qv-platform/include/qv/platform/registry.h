// File: qv/platform/registry.h
//
// The registry: values with their Windows types and bytes, read and written
// by hive and key path; whole key trees copied and deleted. Key paths and
// value names match without regard to ASCII case, as on Windows. An absent
// key or value reads as nullopt (or false); other failures are I/O errors
// carrying the Windows error code.
//
//   using namespace qv::platform;
//   (void)write_registry_value(RegistryHive::kCurrentUser, R"(Software\Policies\Maker\App)",
//                              "ManagedInstall", RegistryValue::sz("S"));
//   auto v = read_registry_string(RegistryHive::kCurrentUser,
//                                 R"(Software\Policies\Maker\App)", "ManagedInstall");  // "S"
//
// The POSIX back end keeps one file per hive in its state directory
// (registry/<HIVE>.hive, see emulation.h), which tests fill with these calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/io_error.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform {

enum class RegistryHive : std::uint32_t {
  kClassesRoot = 0x80000000,
  kCurrentUser = 0x80000001,
  kLocalMachine = 0x80000002,
  kUsers = 0x80000003,
  kCurrentConfig = 0x80000005,
};

namespace reg_type {
inline constexpr std::uint32_t kNone = 0;
inline constexpr std::uint32_t kSz = 1;
inline constexpr std::uint32_t kExpandSz = 2;
inline constexpr std::uint32_t kBinary = 3;
inline constexpr std::uint32_t kDword = 4;
inline constexpr std::uint32_t kDwordBigEndian = 5;
inline constexpr std::uint32_t kMultiSz = 7;
inline constexpr std::uint32_t kQword = 11;
}  // namespace reg_type

struct RegistryValue {
  std::uint32_t type = reg_type::kNone;
  std::vector<std::uint8_t> data;

  // UTF-16LE text with its terminator, as Windows stores REG_SZ.
  static RegistryValue sz(std::string_view utf8, std::uint32_t type = reg_type::kSz);
  static RegistryValue multi_sz(const std::vector<std::string>& texts);
  static RegistryValue dword(std::uint32_t v);
  static RegistryValue dword_big_endian(std::uint32_t v);
  static RegistryValue qword(std::uint64_t v);
  static RegistryValue binary(std::vector<std::uint8_t> bytes,
                              std::uint32_t type = reg_type::kBinary);

  friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

// The value, nullopt when it or its key is absent.
Result<std::optional<RegistryValue>, IoError> read_registry_value(RegistryHive hive,
                                                                  std::string_view path,
                                                                  std::string_view name);
// REG_SZ, REG_EXPAND_SZ (not expanded) or REG_MULTI_SZ (lines joined by line
// feeds) as UTF-8, invalid units replaced by U+FFFD. Another type fails with
// Win32 222.
Result<std::optional<std::string>, IoError> read_registry_string(RegistryHive hive,
                                                                 std::string_view path,
                                                                 std::string_view name);
// REG_DWORD or REG_DWORD_BIG_ENDIAN; Win32 13 for a length other than 4,
// Win32 222 for another type.
Result<std::optional<std::uint32_t>, IoError> read_registry_dword(RegistryHive hive,
                                                                  std::string_view path,
                                                                  std::string_view name);
Result<bool, IoError> registry_key_exists(RegistryHive hive, std::string_view path);

// Creates the key and any missing parents.
Status<IoError> create_registry_key(RegistryHive hive, std::string_view path);
// Sets the value, creating its key when missing.
Status<IoError> write_registry_value(RegistryHive hive, std::string_view path,
                                     std::string_view name, const RegistryValue& value);

// Copies the values and subkeys of `from` into `to`, created when missing,
// which keeps what it had; a missing source is NotFound "registry key not found".
Status<IoError> copy_registry_tree(RegistryHive hive, std::string_view from, std::string_view to);
// Deletes the key and its subtree ("" clears the hive itself); an absent tree
// counts as deleted.
Status<IoError> delete_registry_tree(RegistryHive hive, std::string_view path);

}  // namespace qv::platform
