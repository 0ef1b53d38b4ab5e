#include "qv/platform/security.h"

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <map>
#include <mutex>

#include "internal.h"
#include "qv/platform/machine.h"

namespace qv::platform {

namespace {

struct ProcessDacls {
  std::mutex mu;
  std::map<std::uint32_t, Acl> by_pid;
};
ProcessDacls& dacls() {
  static ProcessDacls d;
  return d;
}

Ace allow(const Sid& sid, std::uint32_t mask) {
  return Ace{ace_type::kAccessAllowed, 0, mask, sid.bytes()};
}

}  // namespace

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

Sid user_sid_of_uid(unsigned uid) {
  if (uid == ::geteuid()) {
    if (auto v = system_value("user_sid"); v && *v) {
      if (auto s = Sid::parse(**v)) return *s;
    }
  }
  if (uid == 0) return *Sid::parse(kLocalSystemSid);
  return Sid{1, {0, 0, 0, 0, 0, 22}, {1, uid}};
}

Sid file_owner_sid_of_uid(unsigned uid) {
  if (uid == 0) return *Sid::parse(kTrustedInstallerSid);
  return user_sid_of_uid(uid);
}

Result<unsigned, WindowsError> process_uid(const ProcessHandle& process) {
  if (process.is_current()) return static_cast<unsigned>(::geteuid());
  if (!process.is_alive()) return Err(WindowsError::from_win32(win32::kInvalidParameter));
  struct stat st {};
  if (::stat(("/proc/" + std::to_string(process.pid())).c_str(), &st) != 0) {
    return Err(WindowsError::from_win32(win32::kInvalidParameter));
  }
  return static_cast<unsigned>(st.st_uid);
}

Result<SecurityDescriptor, WindowsError> process_security_descriptor(const ProcessHandle& process) {
  QV_ASSIGN_OR_RETURN(unsigned uid, process_uid(process));
  SecurityDescriptor sd;
  sd.owner = user_sid_of_uid(uid);
  sd.group = user_sid_of_uid(uid);
  {
    std::lock_guard lock(dacls().mu);
    auto it = dacls().by_pid.find(process.pid());
    if (it != dacls().by_pid.end() && process.is_current()) {
      sd.dacl = it->second;
      return sd;
    }
  }
  // The default of a process: full access for its user and the system.
  sd.dacl = Acl{2, {allow(*sd.owner, 0x1FFFFF), allow(*Sid::parse(kLocalSystemSid), 0x1FFFFF)}};
  return sd;
}

Status<WindowsError> set_process_dacl(const ProcessHandle& process, const Acl& dacl) {
  if (!process.is_current()) return Err(WindowsError::from_win32(win32::kAccessDenied));
  if (!acl_valid(dacl)) return Err(WindowsError::from_win32(win32::kInvalidAcl));
  if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return Err(WindowsError::from_last_errno());
  std::lock_guard lock(dacls().mu);
  dacls().by_pid[process.pid()] = dacl;
  return {};
}

Result<SecurityDescriptor, WindowsError> file_security_descriptor(const File& file) {
  struct stat st {};
  if (::fstat(FileAccess::descriptor(file), &st) != 0) return Err(WindowsError::from_last_errno());
  SecurityDescriptor sd;
  sd.owner = file_owner_sid_of_uid(st.st_uid);
  sd.group = Sid{1, {0, 0, 0, 0, 0, 22}, {2, static_cast<std::uint32_t>(st.st_gid)}};
  Acl acl;
  acl.aces.push_back(allow(*sd.owner, 0x1F01FF));
  sd.dacl = acl;
  return sd;
}

}  // namespace qv::platform
