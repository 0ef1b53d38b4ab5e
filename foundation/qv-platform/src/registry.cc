#include "qv/windows/registry.h"

namespace qv::windows {

namespace {
bool is_not_found(const platform::WindowsError& e) {
  return e.kind == platform::WindowsErrorKind::kWin32 && e.code == platform::win32::kFileNotFound;
}
}  // namespace

Result<std::optional<platform::RegistryKey>, IoError> open_registry_key(
    const platform::RegistryKey& root, std::string_view subkey) {
  auto key = platform::reg_open_key(root, subkey);
  if (!key) {
    if (is_not_found(key.error())) return std::optional<platform::RegistryKey>();
    return Err(platform::io_error_from(key.error()));
  }
  return std::optional<platform::RegistryKey>(std::move(*key));
}

Status<IoError> copy_registry_tree(const platform::RegistryKey& source_root,
                                   std::string_view source_subkey,
                                   std::optional<std::string_view> child,
                                   const platform::RegistryKey& destination_root,
                                   std::string_view destination_subkey) {
  QV_ASSIGN_OR_RETURN(auto source, open_registry_key(source_root, source_subkey));
  if (!source) return Err(IoError::with_message(IoErrorKind::kNotFound, "registry key not found"));
  auto destination = platform::reg_create_key(destination_root, destination_subkey);
  if (!destination) return Err(platform::io_error_from(destination.error()));
  auto copied = platform::reg_copy_tree(*source, child.value_or(""), *destination);
  if (!copied) return Err(platform::io_error_from(copied.error()));
  return {};
}

Status<IoError> delete_registry_tree(const platform::RegistryKey& root, std::string_view subkey) {
  auto deleted = platform::reg_delete_tree(root, subkey);
  if (!deleted && !is_not_found(deleted.error())) {
    return Err(platform::io_error_from(deleted.error()));
  }
  return {};
}

}  // namespace qv::windows
