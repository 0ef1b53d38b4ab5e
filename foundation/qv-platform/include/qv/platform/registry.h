// File: qv/platform/registry.h
//
// The registry: keys and values with their Windows types and bytes. Key
// paths and value names match without regard to ASCII case, as on Windows;
// an absent key or value is Win32 2.
//
//   using namespace qv::platform;
//   auto key = reg_create_key(RegistryKey::root(RegistryHive::kCurrentUser),
//                             R"(Software\Policies\Maker\App)");
//   (void)reg_set_value(*key, "ManagedInstall", RegistryValue::sz("S"));
//   auto v = reg_query_value(*key, "ManagedInstall");   // type 1, UTF-16LE "S\0"
//
// The POSIX back end keeps one file per hive in its state directory
// (registry/<HIVE>.hive, see emulation.h), which tests fill with these calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// An open key: its hive and its path below the hive ("" for the hive root).
// A key holds no system resource; a root key is predefined.
class RegistryKey {
 public:
  static RegistryKey root(RegistryHive hive) { return RegistryKey(hive, ""); }
  RegistryHive hive() const { return hive_; }
  const std::string& path() const { return path_; }

 private:
  friend class RegistryAccess;
  RegistryKey(RegistryHive hive, std::string path) : hive_(hive), path_(std::move(path)) {}
  RegistryHive hive_;
  std::string path_;
};

// Opens an existing key below `parent` ("" opens `parent` itself).
Result<RegistryKey, WindowsError> reg_open_key(const RegistryKey& parent, std::string_view subkey);
// Opens the key, creating it and any missing parents.
Result<RegistryKey, WindowsError> reg_create_key(const RegistryKey& parent,
                                                 std::string_view subkey);
Result<RegistryValue, WindowsError> reg_query_value(const RegistryKey& key, std::string_view name);
Status<WindowsError> reg_set_value(const RegistryKey& key, std::string_view name,
                                   const RegistryValue& value);
Status<WindowsError> reg_delete_value(const RegistryKey& key, std::string_view name);
// Deletes the subkey with its whole tree; "" deletes everything below `key`
// (its values and subkeys) but keeps `key`. Win32 2 when the subkey is absent.
Status<WindowsError> reg_delete_tree(const RegistryKey& key, std::string_view subkey);
// Copies the values and subkeys of `source`'s subkey ("" for `source` itself)
// into `destination`, which keeps what it had; same names are overwritten.
Status<WindowsError> reg_copy_tree(const RegistryKey& source, std::string_view subkey,
                                   const RegistryKey& destination);
Result<std::vector<std::string>, WindowsError> reg_subkey_names(const RegistryKey& key);
Result<std::vector<std::string>, WindowsError> reg_value_names(const RegistryKey& key);

}  // namespace qv::platform
