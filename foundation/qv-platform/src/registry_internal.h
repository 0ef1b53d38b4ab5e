// Private to the registry back ends: keys and the calls on them, shaped as
// the system's, and the decoding of raw value data.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "qv/platform/registry.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform {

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

class RegistryAccess {
 public:
  static RegistryKey make(RegistryHive h, std::string path) {
    return RegistryKey(h, std::move(path));
  }
};

namespace internal {

// The path of `subkey` below the key at `parent`: backslash-separated, with
// the empty parts of `subkey` (doubled, leading or trailing backslashes)
// dropped, so both back ends name a key the same way.
std::string join_registry_path(std::string_view parent, std::string_view subkey);

// REG_DWORD (little-endian) or REG_DWORD_BIG_ENDIAN of exactly 4 bytes.
// Another length: ERROR_INVALID_DATA; another type: ERROR_BAD_FILE_TYPE.
Result<std::uint32_t, std::uint32_t> decode_registry_dword(std::uint32_t type,
                                                           std::span<const std::uint8_t> data);

// REG_SZ, REG_EXPAND_SZ (not expanded) or REG_MULTI_SZ as UTF-8: UTF-16LE with
// invalid units replaced by U+FFFD, an odd last byte dropped, trailing NULs
// removed, and in REG_MULTI_SZ every other NUL turned into a line feed.
// Another type: ERROR_BAD_FILE_TYPE.
Result<std::string, std::uint32_t> decode_registry_string(std::uint32_t type,
                                                          std::span<const std::uint8_t> data);

}  // namespace internal

}  // namespace qv::platform
