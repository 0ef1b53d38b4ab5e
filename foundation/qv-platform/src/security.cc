// SIDs and ACLs as values, the same for every back end.
#include "qv/platform/security.h"

#include "effective_rights.h"
#include "trust_files.h"

#include <charconv>

namespace qv::platform {

std::optional<Sid> Sid::parse(std::string_view text) {
  if (text.size() < 4 || (text[0] != 'S' && text[0] != 's') || text[1] != '-') return std::nullopt;
  std::vector<std::uint64_t> parts;
  std::size_t i = 2;
  while (i <= text.size()) {
    std::size_t j = text.find('-', i);
    if (j == std::string_view::npos) j = text.size();
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(text.data() + i, text.data() + j, v);
    if (ec != std::errc() || p != text.data() + j || j == i) return std::nullopt;
    parts.push_back(v);
    i = j + 1;
  }
  if (parts.size() < 2 || parts[0] != 1 || parts.size() - 2 > 15) return std::nullopt;
  Sid s;
  s.revision = 1;
  if (parts[1] >= (1ull << 48)) return std::nullopt;
  for (int k = 0; k < 6; ++k) s.authority[5 - k] = static_cast<std::uint8_t>(parts[1] >> (8 * k));
  for (std::size_t k = 2; k < parts.size(); ++k) {
    if (parts[k] > 0xFFFFFFFFull) return std::nullopt;
    s.sub_authorities.push_back(static_cast<std::uint32_t>(parts[k]));
  }
  return s;
}

std::string Sid::to_string() const {
  std::uint64_t auth = 0;
  for (auto b : authority) auth = (auth << 8) | b;
  std::string out = "S-" + std::to_string(revision) + "-";
  if (auth >= (1ull << 32)) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "0x%012llX", static_cast<unsigned long long>(auth));
    out += buf;
  } else {
    out += std::to_string(auth);
  }
  for (auto sa : sub_authorities) out += "-" + std::to_string(sa);
  return out;
}

std::vector<std::uint8_t> Sid::bytes() const {
  std::vector<std::uint8_t> out{revision, static_cast<std::uint8_t>(sub_authorities.size())};
  out.insert(out.end(), authority.begin(), authority.end());
  for (auto sa : sub_authorities) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(sa >> (8 * k)));
  }
  return out;
}

bool sid_bytes_valid(std::span<const std::uint8_t> b) {
  if (b.size() < 8 || b[0] != 1 || b[1] > 15) return false;
  return b.size() >= 8u + 4u * b[1];
}

std::optional<Sid> Sid::from_bytes(std::span<const std::uint8_t> b) {
  if (!sid_bytes_valid(b)) return std::nullopt;
  Sid s;
  s.revision = b[0];
  for (int k = 0; k < 6; ++k) s.authority[k] = b[2 + k];
  for (int n = 0; n < b[1]; ++n) {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= std::uint32_t{b[8 + 4 * n + k]} << (8 * k);
    s.sub_authorities.push_back(v);
  }
  return s;
}

bool acl_valid(const Acl& acl) {
  if (acl.revision != 2 && acl.revision != 4) return false;
  if (acl.aces.size() > 0xFFFF / 16) return false;
  for (const auto& ace : acl.aces) {
    if (ace.type <= ace_type::kAccessDenied && !sid_bytes_valid(ace.sid)) return false;
  }
  return true;
}

namespace {

bool is_administrator(const Sid& sid) {
  static const Sid kAdministrators = *Sid::parse("S-1-5-32-544");
  static const Sid kSystem = *Sid::parse(kLocalSystemSid);
  static const Sid kInstaller = *Sid::parse(kTrustedInstallerSid);
  return sid == kAdministrators || sid == kSystem || sid == kInstaller;
}

// Write data or add a file, append or add a folder, write extended
// attributes, delete a child, write attributes, delete, write the DACL or
// the owner, and the generic rights that include them.
constexpr std::uint32_t kChangeRights = 0x0002 | 0x0004 | 0x0010 | 0x0040 | 0x0100 | 0x00010000 |
                                        0x00040000 | 0x00080000 | 0x10000000 | 0x40000000;
constexpr std::uint8_t kInheritOnly = 0x08;

bool denies(std::uint8_t type) {
  // Denied, denied-object, denied-callback, denied-callback-object.
  return type == ace_type::kAccessDenied || type == ace_type::kAccessDeniedObject || type == 0x0A ||
         type == 0x0C;
}

}  // namespace

std::uint32_t internal::rights_of_members(const Acl& acl, std::span<const Sid> members) {
  std::uint32_t granted = 0, denied = 0;
  for (const Ace& ace : acl.aces) {
    const bool allows =
        ace.type == ace_type::kAccessAllowed || ace.type == ace_type::kAccessAllowedObject;
    const bool refuses =
        ace.type == ace_type::kAccessDenied || ace.type == ace_type::kAccessDeniedObject;
    if ((!allows && !refuses) || (ace.flags & kInheritOnly) != 0) continue;
    const auto sid = Sid::from_bytes(ace.sid);
    if (!sid) continue;
    bool member = false;
    for (const Sid& m : members) member = member || m == *sid;
    if (!member) continue;
    if (allows) {
      granted |= ace.mask & ~denied;
    } else {
      denied |= ace.mask & ~granted;
    }
  }
  return granted;
}

bool internal::plain_trust_file_name(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool internal::only_administrators_change(const SecurityDescriptor& sd) {
  if (!sd.owner || !is_administrator(*sd.owner) || !sd.dacl) return false;
  for (const Ace& ace : sd.dacl->aces) {
    if (denies(ace.type) || (ace.flags & kInheritOnly) != 0) continue;
    if ((ace.mask & kChangeRights) == 0) continue;
    const auto grantee = Sid::from_bytes(ace.sid);
    if (!grantee || !is_administrator(*grantee)) return false;
  }
  return true;
}

}  // namespace qv::platform
