// The value constructors and the key paths, the same for every back end.
#include "qv/platform/registry.h"

#include "qv/text.h"
#include "registry_internal.h"

namespace qv::platform {

RegistryValue RegistryValue::sz(std::string_view utf8, std::uint32_t type) {
  RegistryValue v;
  v.type = type;
  // UTF-16LE; invalid bytes become U+FFFD.
  for (char16_t u : to_utf16(utf8)) {
    v.data.push_back(static_cast<std::uint8_t>(u & 0xFF));
    v.data.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  v.data.push_back(0);
  v.data.push_back(0);
  return v;
}

RegistryValue RegistryValue::multi_sz(const std::vector<std::string>& texts) {
  RegistryValue v;
  v.type = reg_type::kMultiSz;
  for (const auto& t : texts) {
    auto one = sz(t);
    v.data.insert(v.data.end(), one.data.begin(), one.data.end());
  }
  v.data.push_back(0);
  v.data.push_back(0);
  return v;
}

RegistryValue RegistryValue::dword(std::uint32_t x) {
  return RegistryValue{reg_type::kDword,
                       {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x >> 8),
                        static_cast<std::uint8_t>(x >> 16), static_cast<std::uint8_t>(x >> 24)}};
}

RegistryValue RegistryValue::dword_big_endian(std::uint32_t x) {
  return RegistryValue{reg_type::kDwordBigEndian,
                       {static_cast<std::uint8_t>(x >> 24), static_cast<std::uint8_t>(x >> 16),
                        static_cast<std::uint8_t>(x >> 8), static_cast<std::uint8_t>(x)}};
}

RegistryValue RegistryValue::qword(std::uint64_t x) {
  RegistryValue v{reg_type::kQword, {}};
  for (int i = 0; i < 8; ++i) v.data.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
  return v;
}

RegistryValue RegistryValue::binary(std::vector<std::uint8_t> bytes, std::uint32_t type) {
  return RegistryValue{type, std::move(bytes)};
}

std::string internal::join_registry_path(std::string_view parent, std::string_view subkey) {
  std::string out(parent);
  std::size_t i = 0;
  while (i <= subkey.size()) {
    std::size_t j = subkey.find('\\', i);
    if (j == std::string_view::npos) j = subkey.size();
    auto part = subkey.substr(i, j - i);
    if (!part.empty()) {
      if (!out.empty()) out += '\\';
      out += part;
    }
    i = j + 1;
  }
  return out;
}

}  // namespace qv::platform
