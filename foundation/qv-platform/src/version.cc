#include "qv/platform/version_info.h"

#include <fmt/format.h>

#include <set>

#include "qv/text.h"
#include "version_resource.h"

namespace qv::platform {

namespace {

// VerQueryValueW's last error for a value the block does not hold.
WindowsError not_found() { return WindowsError::from_win32(kResourceTypeNotFound); }

std::string_view resource_key(VersionField field) {
  switch (field) {
    case VersionField::kProductName:
      return "ProductName";
    case VersionField::kFileDescription:
      return "FileDescription";
    case VersionField::kProductVersion:
    case VersionField::kFileVersion:
      return "";
  }
  return "";
}

}  // namespace

Result<std::string, WindowsError> version_string_in(const VersionBlock& block,
                                                    std::uint16_t language, std::uint16_t code_page,
                                                    VersionField field) {
  std::string key = fmt::format("{:04x}{:04x}\\{}", language, code_page, resource_key(field));
  auto it = block.strings.find(key);
  if (it == block.strings.end()) return Err(not_found());
  return to_valid_utf8(it->second);
}

Result<std::optional<std::string>, WindowsError> version_string(const VersionBlock& block,
                                                                VersionField field,
                                                                std::vector<WindowsError>* misses) {
  if (!block.translations) return Err(not_found());
  std::set<std::uint16_t> tried;
  for (const auto& t : *block.translations) {
    tried.insert(t.language);
    auto text = version_string_in(block, t.language, t.code_page, field);
    if (text) return std::optional<std::string>(std::move(*text));
    if (misses != nullptr) misses->push_back(text.error());
  }
  const std::uint16_t ui = ui_language();
  for (std::uint16_t language : {std::uint16_t{0}, ui, ui, ui, std::uint16_t{0x0409}}) {
    if (!tried.insert(language).second) continue;
    for (const auto& t : *block.translations) {
      auto text = version_string_in(block, language, t.code_page, field);
      if (text) return std::optional<std::string>(std::move(*text));
      if (misses != nullptr) misses->push_back(text.error());
    }
  }
  return std::optional<std::string>();
}

Result<std::string, WindowsError> fixed_version_string(const VersionBlock& block,
                                                       VersionField field) {
  if (!block.fixed) return Err(not_found());
  const bool product = field == VersionField::kProductVersion;
  std::uint32_t ms = product ? block.fixed->product_version_ms : block.fixed->file_version_ms;
  std::uint32_t ls = product ? block.fixed->product_version_ls : block.fixed->file_version_ls;
  return fmt::format("{}.{}.{}.{}", ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF);
}

Result<std::optional<std::string>, WindowsError> file_version_text(
    std::string_view path, VersionField field, std::vector<WindowsError>* misses) {
  if (!qv::is_valid_utf8(path)) return Err(WindowsError::from_win32(win32::kInvalidParameter));
  QV_ASSIGN_OR_RETURN(auto block, read_file_version_info(path));
  return version_string(block, field, misses);
}

Result<std::string, WindowsError> file_fixed_version_string(std::string_view path,
                                                            VersionField field) {
  QV_ASSIGN_OR_RETURN(auto block, read_file_version_info(path));
  return fixed_version_string(block, field);
}

}  // namespace qv::platform
