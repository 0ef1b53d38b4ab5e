#include "qv/install/internal/registry_value.h"

#include "qv/text.h"
#include "qv/windows/text.h"

#include <vector>

namespace qv::install::internal {

std::string utf16_to_utf8_lossy(std::span<const char16_t> units) {
  return windows::utf16_to_utf8_lossy(units);
}

Result<std::uint32_t, std::uint32_t> decode_registry_dword(std::uint32_t type,
                                                           std::span<const std::uint8_t> data) {
  if (type != kRegDword && type != kRegDwordBigEndian) return Err(kErrorBadFileType);
  if (data.size() != 4) return Err(kErrorInvalidData);
  if (type == kRegDword)
    return std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 | std::uint32_t(data[2]) << 16 |
           std::uint32_t(data[3]) << 24;
  return std::uint32_t(data[3]) | std::uint32_t(data[2]) << 8 | std::uint32_t(data[1]) << 16 |
         std::uint32_t(data[0]) << 24;
}

Result<std::string, std::uint32_t> decode_registry_string(std::uint32_t type,
                                                          std::span<const std::uint8_t> data) {
  if (type != kRegSz && type != kRegExpandSz && type != kRegMultiSz) return Err(kErrorBadFileType);
  std::vector<char16_t> units(data.size() / 2);
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  while (!units.empty() && units.back() == 0) units.pop_back();
  if (type == kRegMultiSz)
    for (auto& u : units)
      if (u == 0) u = u'\n';
  return utf16_to_utf8_lossy(units);
}

int managed_install_code(std::string_view text) {
  const std::string upper = qv::unicode_upper(text);
  if (upper == "1") return kManagedMsi;
  if (upper == "S") return kManagedStore;
  if (upper == "X") return kManagedSideloaded;
  return 0;
}

}  // namespace qv::install::internal
