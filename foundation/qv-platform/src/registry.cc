// The registry tasks, the same for every back end, on the calls each back end
// makes.
#include "qv/platform/registry.h"

#include <vector>

#include "qv/text.h"
#include "registry_internal.h"

namespace qv::platform {

namespace {

bool is_not_found(const WindowsError& e) {
  return e.hresult() == hresult_from_win32(win32::kFileNotFound);
}

Result<std::optional<RegistryKey>, IoError> open_key(RegistryHive hive, std::string_view path) {
  auto key = reg_open_key(RegistryKey::root(hive), path);
  if (!key) {
    if (is_not_found(key.error())) return std::optional<RegistryKey>();
    return Err(io_error_from(key.error()));
  }
  return std::optional<RegistryKey>(std::move(*key));
}

template <class T, class Decode>
Result<std::optional<T>, IoError> read_decoded(RegistryHive hive, std::string_view path,
                                               std::string_view name, Decode decode) {
  QV_ASSIGN_OR_RETURN(auto raw, read_registry_value(hive, path, name));
  if (!raw) return std::optional<T>();
  auto decoded = decode(raw->type, raw->data);
  if (!decoded) return Err(io_error_from(WindowsError::from_win32(decoded.error())));
  return std::optional<T>(std::move(*decoded));
}

}  // namespace

Result<std::uint32_t, std::uint32_t> internal::decode_registry_dword(
    std::uint32_t type, std::span<const std::uint8_t> data) {
  if (type != reg_type::kDword && type != reg_type::kDwordBigEndian) {
    return Err(win32::kBadFileType);
  }
  if (data.size() != 4) return Err(win32::kInvalidData);
  if (type == reg_type::kDword)
    return std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 | std::uint32_t(data[2]) << 16 |
           std::uint32_t(data[3]) << 24;
  return std::uint32_t(data[3]) | std::uint32_t(data[2]) << 8 | std::uint32_t(data[1]) << 16 |
         std::uint32_t(data[0]) << 24;
}

Result<std::string, std::uint32_t> internal::decode_registry_string(
    std::uint32_t type, std::span<const std::uint8_t> data) {
  if (type != reg_type::kSz && type != reg_type::kExpandSz && type != reg_type::kMultiSz) {
    return Err(win32::kBadFileType);
  }
  std::vector<char16_t> units(data.size() / 2);
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  while (!units.empty() && units.back() == 0) units.pop_back();
  if (type == reg_type::kMultiSz)
    for (auto& u : units)
      if (u == 0) u = u'\n';
  return to_utf8(std::u16string_view(units.data(), units.size()));
}

Result<std::optional<RegistryValue>, IoError> read_registry_value(RegistryHive hive,
                                                                  std::string_view path,
                                                                  std::string_view name) {
  using Value = std::optional<RegistryValue>;
  QV_ASSIGN_OR_RETURN(auto key, open_key(hive, path));
  if (!key) return Value();
  auto value = reg_query_value(*key, name);
  if (!value) {
    if (is_not_found(value.error())) return Value();
    return Err(io_error_from(value.error()));
  }
  return Value(std::move(*value));
}

Result<std::optional<std::string>, IoError> read_registry_string(RegistryHive hive,
                                                                 std::string_view path,
                                                                 std::string_view name) {
  return read_decoded<std::string>(hive, path, name, internal::decode_registry_string);
}

Result<std::optional<std::uint32_t>, IoError> read_registry_dword(RegistryHive hive,
                                                                  std::string_view path,
                                                                  std::string_view name) {
  return read_decoded<std::uint32_t>(hive, path, name, internal::decode_registry_dword);
}

Result<bool, IoError> registry_key_exists(RegistryHive hive, std::string_view path) {
  QV_ASSIGN_OR_RETURN(auto key, open_key(hive, path));
  return key.has_value();
}

Status<IoError> create_registry_key(RegistryHive hive, std::string_view path) {
  auto key = reg_create_key(RegistryKey::root(hive), path);
  if (!key) return Err(io_error_from(key.error()));
  return {};
}

Status<IoError> write_registry_value(RegistryHive hive, std::string_view path,
                                     std::string_view name, const RegistryValue& value) {
  auto key = reg_create_key(RegistryKey::root(hive), path);
  if (!key) return Err(io_error_from(key.error()));
  auto set = reg_set_value(*key, name, value);
  if (!set) return Err(io_error_from(set.error()));
  return {};
}

Status<IoError> copy_registry_tree(RegistryHive hive, std::string_view from, std::string_view to) {
  QV_ASSIGN_OR_RETURN(auto source, open_key(hive, from));
  if (!source) return Err(IoError::with_message(IoErrorKind::kNotFound, "registry key not found"));
  auto destination = reg_create_key(RegistryKey::root(hive), to);
  if (!destination) return Err(io_error_from(destination.error()));
  auto copied = reg_copy_tree(*source, "", *destination);
  if (!copied) return Err(io_error_from(copied.error()));
  return {};
}

Status<IoError> delete_registry_tree(RegistryHive hive, std::string_view path) {
  auto deleted = reg_delete_tree(RegistryKey::root(hive), path);
  if (!deleted && !is_not_found(deleted.error())) return Err(io_error_from(deleted.error()));
  return {};
}

}  // namespace qv::platform
