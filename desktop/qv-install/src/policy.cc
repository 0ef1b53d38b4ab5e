#include "qv/install/policy.h"

#include "qv/log/log.h"
#include "qv/log/redact.h"

namespace qv::install {
namespace {

using platform::RegistryHive;
using platform::WindowsError;

constexpr std::string_view kPolicyKey = "Software\\Policies\\Marrowind Inc.\\Quorvane";
constexpr std::string_view kMakerKey = "Software\\Marrowind Inc.\\Quorvane";
constexpr std::string_view kAuthRootKey =
    "Software\\Policies\\Microsoft\\SystemCertificates\\AuthRoot";

bool is_absent(const WindowsError& e) {
  return e.hresult() == platform::hresult_from_win32(platform::win32::kFileNotFound);
}

Result<std::optional<platform::RegistryValue>, IoError> query(RegistryHive root,
                                                              std::string_view path,
                                                              std::string_view name) {
  using Value = std::optional<platform::RegistryValue>;
  auto key = platform::reg_open_key(platform::RegistryKey::root(root), path);
  if (!key) {
    if (is_absent(key.error())) return Value();
    return Err(platform::io_error_from(key.error()));
  }
  auto value = platform::reg_query_value(*key, name);
  if (!value) {
    if (is_absent(value.error())) return Value();
    return Err(platform::io_error_from(value.error()));
  }
  return Value(std::move(*value));
}

template <class T, class Decode>
Result<std::optional<T>, IoError> read_value(RegistryHive root, std::string_view path,
                                             std::string_view name, Decode decode) {
  QV_ASSIGN_OR_RETURN(auto raw, query(root, path, name));
  if (!raw) return std::optional<T>();
  auto decoded = decode(raw->type, raw->data);
  if (!decoded) return Err(platform::io_error_from(WindowsError::from_win32(decoded.error())));
  return std::optional<T>(std::move(*decoded));
}

}  // namespace

Result<std::optional<std::string>, IoError> read_registry_string(RegistryHive root,
                                                                 std::string_view path,
                                                                 std::string_view name) {
  return read_value<std::string>(root, path, name, [](auto type, const auto& data) {
    return internal::decode_registry_string(type, data);
  });
}

Result<std::optional<std::uint32_t>, IoError> read_registry_dword(RegistryHive root,
                                                                  std::string_view path,
                                                                  std::string_view name) {
  return read_value<std::uint32_t>(root, path, name, [](auto type, const auto& data) {
    return internal::decode_registry_dword(type, data);
  });
}

Result<bool, IoError> registry_key_exists(RegistryHive root, std::string_view path) {
  auto key = platform::reg_open_key(platform::RegistryKey::root(root), path);
  if (key) return true;
  if (is_absent(key.error())) return false;
  return Err(platform::io_error_from(key.error()));
}

bool managed_install_policy(std::string_view kind_text, int expected_code) {
  struct Place {
    RegistryHive root;
    std::string_view path;
  };
  const Place places[] = {{RegistryHive::kCurrentUser, kPolicyKey},
                          {RegistryHive::kLocalMachine, kPolicyKey},
                          {RegistryHive::kLocalMachine, kMakerKey}};
  for (const auto& place : places) {
    // A per-user policy never makes the per-machine installation managed.
    if (expected_code == kManagedMsi && place.root == RegistryHive::kCurrentUser) continue;
    auto text = read_registry_string(place.root, place.path, "ManagedInstall");
    if (!text) {
      QV_LOG_WARN("Failed to check {} deployment status: {}", kind_text,
                  log::redacted_io_error(text.error()));
      return false;
    }
    if (*text) return managed_install_code(**text) == expected_code;
  }
  return false;
}

bool msi_update_managed() {
  auto number = read_registry_dword(RegistryHive::kCurrentUser, kPolicyKey, "updates.autoUpdate");
  if (number && !*number)
    number = read_registry_dword(RegistryHive::kLocalMachine, kPolicyKey, "updates.autoUpdate");
  if (!number) {
    QV_LOG_WARN("Failed to check MSI update management status: {}",
                log::redacted_io_error(number.error()));
    return false;
  }
  if (*number && managed_install_policy("MSI", kManagedMsi)) return **number == 0;
  auto text = read_registry_string(RegistryHive::kLocalMachine, kMakerKey, "ManagedUpdate");
  if (!text) {
    QV_LOG_WARN("Failed to check MSI update management status: {}",
                log::redacted_io_error(text.error()));
    return false;
  }
  return *text && **text == "1";
}

bool root_auto_update_enabled() {
  auto number =
      read_registry_dword(RegistryHive::kLocalMachine, kAuthRootKey, "DisableRootAutoUpdate");
  if (!number) {
    QV_LOG_ERROR("{}", log::redacted_io_error(number.error()));
    return true;
  }
  return !*number || **number == 0;
}

}  // namespace qv::install
