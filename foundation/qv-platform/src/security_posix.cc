#include "qv/platform/security.h"

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <map>
#include <mutex>
#include <vector>

#include "effective_rights.h"
#include "internal.h"
#include "qv/platform/emulation.h"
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

// The SID of a user number (of this process's user: the state's "user_sid"
// when set).
Sid sid_of_uid(unsigned uid) {
  if (uid == ::geteuid()) {
    if (auto v = internal::system_fact("user_sid"); v && !v->empty()) {
      if (auto s = Sid::parse(*v)) return *s;
    }
  }
  if (uid == 0) return *Sid::parse(kLocalSystemSid);
  return Sid{1, {0, 0, 0, 0, 0, 22}, {1, uid}};
}

// The owner SID of a file owned by `uid`.
Sid file_owner_sid_of_uid(unsigned uid) {
  if (uid == 0) return *Sid::parse(kTrustedInstallerSid);
  return sid_of_uid(uid);
}

Result<unsigned, WindowsError> uid_of_process(const ProcessHandle& process) {
  if (process.is_current()) return static_cast<unsigned>(::geteuid());
  struct stat st {};
  // The folder the handle holds shows the owner of this very process, or
  // root once it has gone: only root needs the process looked at.
  if (const int folder = ProcessAccess::folder(process); folder >= 0) {
    if (::fstat(folder, &st) != 0 || (st.st_uid == 0 && !process.is_alive())) {
      return Err(WindowsError::from_win32(win32::kInvalidParameter));
    }
    return static_cast<unsigned>(st.st_uid);
  }
  // Read first and confirmed after: the descriptor held the process meanwhile,
  // so the folder was its own and not that of a later process with its id.
  if (::stat(("/proc/" + std::to_string(process.pid())).c_str(), &st) != 0 || !process.is_alive()) {
    return Err(WindowsError::from_win32(win32::kInvalidParameter));
  }
  return static_cast<unsigned>(st.st_uid);
}

}  // namespace

std::optional<unsigned> UserIdAccess::uid_of(const UserId& user) {
  const std::string& t = user.text();
  unsigned uid = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), uid);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return uid;
}

Sid user_sid(const UserId& user) {
  auto uid = UserIdAccess::uid_of(user);
  // A text that names no user number names nobody: the null SID.
  return uid ? sid_of_uid(*uid) : *Sid::parse("S-1-0-0");
}

std::optional<UserId> user_id_from_text(std::string_view text) {
  unsigned uid = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), uid);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return UserIdAccess::of_uid(uid);
}

Result<UserId, WindowsError> process_user(const ProcessHandle& process) {
  QV_ASSIGN_OR_RETURN(unsigned uid, uid_of_process(process));
  return UserIdAccess::of_uid(uid);
}

Result<SecurityDescriptor, WindowsError> process_security_descriptor(const ProcessHandle& process) {
  QV_ASSIGN_OR_RETURN(unsigned uid, uid_of_process(process));
  SecurityDescriptor sd;
  sd.owner = sid_of_uid(uid);
  sd.group = sid_of_uid(uid);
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
  if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return Err(error_from_last_errno());
  std::lock_guard lock(dacls().mu);
  dacls().by_pid[process.pid()] = dacl;
  return {};
}

Result<SecurityDescriptor, WindowsError> file_security_descriptor(const File& file) {
  struct stat st {};
  if (::fstat(FileAccess::descriptor(file), &st) != 0) return Err(error_from_last_errno());
  SecurityDescriptor sd;
  sd.owner = file_owner_sid_of_uid(st.st_uid);
  sd.group = Sid{1, {0, 0, 0, 0, 0, 22}, {2, static_cast<std::uint32_t>(st.st_gid)}};
  Acl acl;
  acl.aces.push_back(allow(*sd.owner, 0x1F01FF));
  sd.dacl = acl;
  return sd;
}

namespace {

constexpr std::string_view kEveryoneSid = "S-1-1-0";

// The groups of this process's user, as a token lists them: the well-known
// ones every signed-in user has, its Unix groups and the machine's extras.
std::vector<Sid> own_groups() {
  std::vector<Sid> groups = {*Sid::parse("S-1-5-11"), *Sid::parse("S-1-5-32-545")};
  std::vector<gid_t> gids(64);
  int n = ::getgroups(static_cast<int>(gids.size()), gids.data());
  if (n < 0) {
    gids.resize(static_cast<std::size_t>(::getgroups(0, nullptr)));
    n = ::getgroups(static_cast<int>(gids.size()), gids.data());
  }
  gids.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  gids.push_back(::getegid());
  for (gid_t gid : gids) {
    groups.push_back(Sid{1, {0, 0, 0, 0, 0, 22}, {2, static_cast<std::uint32_t>(gid)}});
  }
  if (auto extra = internal::system_fact("user_groups")) {
    std::string_view rest = *extra;
    while (!rest.empty()) {
      const auto comma = rest.find(',');
      if (auto sid = Sid::parse(rest.substr(0, comma))) groups.push_back(std::move(*sid));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
  }
  return groups;
}

}  // namespace

Result<std::uint32_t, WindowsError> effective_rights(const Acl& acl, const Sid& trustee) {
  if (!acl_valid(acl)) return Err(WindowsError::from_win32(win32::kInvalidAcl));
  if (!sid_bytes_valid(trustee.bytes())) return Err(WindowsError::from_win32(win32::kInvalidSid));
  std::vector<Sid> members = {trustee, *Sid::parse(kEveryoneSid)};
  if (trustee == sid_of_uid(static_cast<unsigned>(::geteuid()))) {
    for (auto& g : own_groups()) members.push_back(std::move(g));
  }
  return internal::rights_of_members(acl, members);
}

}  // namespace qv::platform
