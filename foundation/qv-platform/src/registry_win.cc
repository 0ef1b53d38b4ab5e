#include "qv/platform/registry.h"

#include <windows.h>

#include <vector>

#include "internal_win.h"
#include "registry_internal.h"

namespace qv::platform {

namespace {

// Keys hold no handle between calls, so each call opens the key it works on
// and closes it when done.
class OpenKey {
 public:
  OpenKey() = default;
  explicit OpenKey(HKEY key, bool owned) : key_(key), owned_(owned) {}
  OpenKey(OpenKey&& o) noexcept : key_(std::exchange(o.key_, nullptr)), owned_(o.owned_) {}
  OpenKey& operator=(OpenKey&&) = delete;
  ~OpenKey() {
    if (key_ && owned_) RegCloseKey(key_);
  }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
  bool owned_ = false;
};

HKEY hive_key(RegistryHive hive) {
  return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<std::uint32_t>(hive)));
}

Result<OpenKey, WindowsError> open(RegistryHive hive, const std::string& path, REGSAM access) {
  if (path.empty()) return OpenKey(hive_key(hive), false);
  QV_ASSIGN_OR_RETURN(std::wstring wide, internal::widen_strict(path));
  HKEY key = nullptr;
  LSTATUS rc = RegOpenKeyExW(hive_key(hive), wide.c_str(), 0, access, &key);
  if (rc != ERROR_SUCCESS) return Err(WindowsError::from_win32(static_cast<std::uint32_t>(rc)));
  return OpenKey(key, true);
}

Result<OpenKey, WindowsError> open(const RegistryKey& key, REGSAM access) {
  return open(key.hive(), key.path(), access);
}

Result<std::vector<std::string>, WindowsError> enum_names(const RegistryKey& key, bool subkeys) {
  QV_ASSIGN_OR_RETURN(OpenKey k, open(key, KEY_READ));
  std::vector<std::string> out;
  // Names are at most 255 (keys) or 16383 (values) characters.
  std::vector<wchar_t> name(16384);
  for (DWORD i = 0;; ++i) {
    DWORD len = static_cast<DWORD>(name.size());
    LSTATUS rc =
        subkeys ? RegEnumKeyExW(k.get(), i, name.data(), &len, nullptr, nullptr, nullptr, nullptr)
                : RegEnumValueW(k.get(), i, name.data(), &len, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return Err(WindowsError::from_win32(static_cast<std::uint32_t>(rc)));
    out.push_back(internal::narrow(std::wstring_view(name.data(), len)));
  }
  return out;
}

}  // namespace

Result<RegistryKey, WindowsError> reg_open_key(const RegistryKey& parent, std::string_view subkey) {
  std::string path = internal::join_registry_path(parent.path(), subkey);
  QV_ASSIGN_OR_RETURN(OpenKey k, open(parent.hive(), path, KEY_READ));
  (void)k;
  return RegistryAccess::make(parent.hive(), path);
}

Result<RegistryKey, WindowsError> reg_create_key(const RegistryKey& parent,
                                                 std::string_view subkey) {
  std::string path = internal::join_registry_path(parent.path(), subkey);
  if (path.empty()) return RegistryAccess::make(parent.hive(), path);
  QV_ASSIGN_OR_RETURN(std::wstring wide, internal::widen_strict(path));
  HKEY key = nullptr;
  LSTATUS rc =
      RegCreateKeyExW(hive_key(parent.hive()), wide.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return Err(WindowsError::from_win32(static_cast<std::uint32_t>(rc)));
  RegCloseKey(key);
  return RegistryAccess::make(parent.hive(), path);
}

Result<RegistryValue, WindowsError> reg_query_value(const RegistryKey& key, std::string_view name) {
  QV_ASSIGN_OR_RETURN(OpenKey k, open(key, KEY_QUERY_VALUE));
  QV_ASSIGN_OR_RETURN(std::wstring wide, internal::widen_strict(name));
  // The value may grow between the size query and the read: ask again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD type = 0, size = 0;
    LSTATUS rc = RegQueryValueExW(k.get(), wide.c_str(), nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS) return Err(WindowsError::from_win32(static_cast<std::uint32_t>(rc)));
    RegistryValue v;
    v.type = type;
    v.data.resize(size);
    rc = RegQueryValueExW(k.get(), wide.c_str(), nullptr, &type, v.data.data(), &size);
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS) return Err(WindowsError::from_win32(static_cast<std::uint32_t>(rc)));
    v.type = type;
    v.data.resize(size);
    return v;
  }
  return Err(WindowsError::from_win32(win32::kMoreData));
}

Status<WindowsError> reg_set_value(const RegistryKey& key, std::string_view name,
                                   const RegistryValue& value) {
  QV_ASSIGN_OR_RETURN(OpenKey k, open(key, KEY_SET_VALUE));
  QV_ASSIGN_OR_RETURN(std::wstring wide, internal::widen_strict(name));
  LSTATUS rc = RegSetValueExW(k.get(), wide.c_str(), 0, value.type, value.data.data(),
                              static_cast<DWORD>(value.data.size()));
  if (rc != ERROR_SUCCESS) return Err(WindowsError::from_win32(static_cast<std::uint32_t>(rc)));
  return {};
}

Status<WindowsError> reg_delete_value(const RegistryKey& key, std::string_view name) {
  QV_ASSIGN_OR_RETURN(OpenKey k, open(key, KEY_SET_VALUE));
  QV_ASSIGN_OR_RETURN(std::wstring wide, internal::widen_strict(name));
  LSTATUS rc = RegDeleteValueW(k.get(), wide.c_str());
  if (rc != ERROR_SUCCESS) return Err(WindowsError::from_win32(static_cast<std::uint32_t>(rc)));
  return {};
}

Status<WindowsError> reg_delete_tree(const RegistryKey& key, std::string_view subkey) {
  QV_ASSIGN_OR_RETURN(OpenKey k, open(key, KEY_ALL_ACCESS));
  std::wstring wide;
  if (!subkey.empty()) {
    QV_ASSIGN_OR_RETURN(wide, internal::widen_strict(subkey));
  }
  LSTATUS rc = RegDeleteTreeW(k.get(), subkey.empty() ? nullptr : wide.c_str());
  if (rc != ERROR_SUCCESS) return Err(WindowsError::from_win32(static_cast<std::uint32_t>(rc)));
  return {};
}

Status<WindowsError> reg_copy_tree(const RegistryKey& source, std::string_view subkey,
                                   const RegistryKey& destination) {
  QV_ASSIGN_OR_RETURN(OpenKey from, open(source, KEY_READ));
  QV_ASSIGN_OR_RETURN(OpenKey to, open(destination, KEY_ALL_ACCESS));
  std::wstring wide;
  if (!subkey.empty()) {
    QV_ASSIGN_OR_RETURN(wide, internal::widen_strict(subkey));
  }
  LSTATUS rc = RegCopyTreeW(from.get(), subkey.empty() ? nullptr : wide.c_str(), to.get());
  if (rc != ERROR_SUCCESS) return Err(WindowsError::from_win32(static_cast<std::uint32_t>(rc)));
  return {};
}

Result<std::vector<std::string>, WindowsError> reg_subkey_names(const RegistryKey& key) {
  return enum_names(key, true);
}

Result<std::vector<std::string>, WindowsError> reg_value_names(const RegistryKey& key) {
  return enum_names(key, false);
}

}  // namespace qv::platform
