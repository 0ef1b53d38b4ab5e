#include "qv/startup/protection.h"

#include <optional>

#include "qv/log/log.h"
#include "qv/platform/machine.h"
#include "qv/platform/security.h"
#include "qv/platform/process.h"

namespace qv::startup {
namespace {

using platform::Acl;
using platform::Sid;
using platform::WindowsError;

constexpr std::uint32_t kReadControl = 0x20000;
constexpr std::uint32_t kWriteDac = 0x40000;
constexpr std::uint32_t kQueryLimited = 0x1000;
constexpr std::uint32_t kEAccessDenied = 0x80070005;
constexpr std::uint32_t kInvalidHandle = 0x80070006;
constexpr std::uint32_t kInvalidSid = 0x80070539;
constexpr std::uint32_t kUnsupportedAceType = 0x8007065E;

WindowsError hr(std::uint32_t code) { return WindowsError::from_hresult(code); }

enum class EntryKind { kAllowed, kDenied };

// An entry as the access-list reader presents it.
Result<std::pair<EntryKind, Sid>, WindowsError> read_entry(const platform::Ace& ace) {
  EntryKind kind;
  switch (ace.type) {
    case platform::ace_type::kAccessAllowed:
    case platform::ace_type::kAccessAllowedObject:
      kind = EntryKind::kAllowed;
      break;
    case platform::ace_type::kAccessDenied:
    case platform::ace_type::kAccessDeniedObject:
      kind = EntryKind::kDenied;
      break;
    default:
      return Err(hr(kUnsupportedAceType));
  }
  auto sid = Sid::from_bytes(ace.sid);
  if (!sid || !platform::sid_bytes_valid(ace.sid)) return Err(hr(kInvalidSid));
  return std::make_pair(kind, std::move(*sid));
}

using platform::ProcessSecurity;

// The own process is held by its pseudo-handle.
Result<ProcessSecurity, WindowsError> open_security(std::uint32_t pid, std::uint32_t access) {
  auto process =
      pid == platform::ProcessHandle::current().pid()
          ? Result<platform::ProcessHandle, WindowsError>(platform::ProcessHandle::current())
          : platform::ProcessHandle::open(pid, access);
  if (!process) return Err(process.error());
  auto security = ProcessSecurity::open(std::move(*process));
  if (!security) return Err(hr(kInvalidHandle));
  return std::move(*security);
}

Result<Sid, WindowsError> user_sid(const ProcessSecurity& s) {
  auto sid = s.user();
  if (!sid) return Err(hr(kInvalidSid));
  return std::move(*sid);
}

// The user's own rights on the list must include `wanted` before the list is
// examined or rewritten.
Status<WindowsError> access_check(std::uint32_t pid, std::uint32_t wanted) {
  QV_ASSIGN_OR_RETURN(auto security, open_security(pid, kReadControl | kQueryLimited));
  QV_ASSIGN_OR_RETURN(auto dacl, security.dacl());
  QV_ASSIGN_OR_RETURN(auto sid, user_sid(security));
  // The system's answer counts the groups of the user: an elevated process's
  // rights come from Administrators, not from an entry for the user.
  QV_ASSIGN_OR_RETURN(const std::uint32_t granted, startup::effective_rights(dacl, sid));
  // The process mapping maps every generic right to itself: `wanted` as is.
  if ((granted & wanted) != wanted) return Err(hr(kEAccessDenied));
  return {};
}

}  // namespace

Result<std::uint32_t, WindowsError> effective_rights(const Acl& acl, const Sid& sid) {
  return platform::effective_rights(acl, sid);
}

Result<bool, WindowsError> is_owner_rights_sid(const Sid& sid) {
  if (!platform::sid_bytes_valid(sid.bytes()))
    return Err(WindowsError::from_win32(platform::win32::kInvalidSid));
  const std::string text = sid.to_string();
  return text.size() >= 7 && text.starts_with("S-1-3-4");
}

Result<bool, WindowsError> has_protected_form(const Acl& acl, const Sid& user) {
  if (acl.aces.size() > 2) return false;
  for (const auto& ace : acl.aces) {
    QV_ASSIGN_OR_RETURN(auto entry, read_entry(ace));
    if (entry.first == EntryKind::kDenied) return false;
    if (ace.mask != kProtectedRights) return false;
    if (!platform::sid_bytes_valid(user.bytes())) return Err(hr(kInvalidSid));
    if (entry.second == user) continue;
    QV_ASSIGN_OR_RETURN(bool owner_rights, is_owner_rights_sid(entry.second));
    if (!owner_rights) return false;
  }
  return true;
}

Status<WindowsError> restrict_acl(Acl& acl, const Sid& user) {
  for (std::size_t i = acl.aces.size(); i-- > 0;) {
    QV_ASSIGN_OR_RETURN(auto entry, read_entry(acl.aces[i]));
    bool keep = false;
    if (entry.first == EntryKind::kAllowed) {
      QV_ASSIGN_OR_RETURN(keep, is_owner_rights_sid(entry.second));
    }
    if (!keep) acl.aces.erase(acl.aces.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (!platform::sid_bytes_valid(user.bytes())) return Err(hr(kInvalidSid));
  platform::Ace mine;
  mine.type = platform::ace_type::kAccessAllowed;
  mine.mask = kProtectedRights;
  mine.sid = user.bytes();
  acl.aces.push_back(std::move(mine));
  return {};
}

Result<bool, WindowsError> is_process_protected(std::uint32_t pid) {
  QV_TRY(access_check(pid, kReadControl));
  QV_ASSIGN_OR_RETURN(auto security, open_security(pid, kReadControl | kQueryLimited));
  QV_ASSIGN_OR_RETURN(auto dacl, security.dacl());
  if (dacl.aces.size() > 2) return false;
  QV_ASSIGN_OR_RETURN(auto sid, user_sid(security));
  return has_protected_form(dacl, sid);
}

Status<WindowsError> restrict_process_access(std::uint32_t pid) {
  QV_TRY(access_check(pid, kReadControl | kWriteDac));
  QV_ASSIGN_OR_RETURN(auto security, open_security(pid, kReadControl | kWriteDac | kQueryLimited));
  QV_ASSIGN_OR_RETURN(auto sid, user_sid(security));
  QV_ASSIGN_OR_RETURN(auto dacl, security.dacl());
  QV_TRY(restrict_acl(dacl, sid));
  return security.write_dacl(dacl);
}

void protect_process_memory() {
  platform::DomainLookup lookup;
  auto domain = platform::device_on_domain_account(&lookup);
  if (lookup.no_dns_domain) QV_LOG_DEBUG("DNS domain not detected");
  if (lookup.no_domain_sid) QV_LOG_DEBUG("domain SID not found");
  if (lookup.other_account) QV_LOG_DEBUG("device not on a domain account");
  if (!domain) {
    QV_LOG_ERROR("{}", platform::fmt_windows_error(domain.error()));
    constexpr std::uint32_t kLow27 = 0x07FFFFFF;
    if ((domain.error().hresult() & kLow27) == (kEAccessDenied & kLow27)) {
      QV_LOG_WARN("skipping memory access checks due to a user-restricted level of system access");
      return;
    }
  }
  auto edition = platform::windows_edition();
  if (!edition) {
    QV_LOG_ERROR("{}", platform::fmt_windows_error(edition.error()));
    return;
  }
  using Kind = platform::WindowsEdition::Kind;
  if (edition->kind == Kind::kBusiness || edition->kind == Kind::kEnterprise) {
    QV_LOG_INFO("skipping memory access restrictions for {}", platform::debug_text(*edition));
    return;
  }
  const std::uint32_t pid = platform::ProcessHandle::current().pid();
  QV_LOG_TRACE("checking protection level of core process");
  auto protected_now = is_process_protected(pid);
  if (!protected_now) {
    QV_LOG_ERROR("{}", platform::fmt_windows_error(protected_now.error()));
  } else if (!*protected_now) {
    QV_LOG_TRACE("starting protection of core process");
    if (auto done = restrict_process_access(pid)) {
      QV_LOG_TRACE("core process protected");
    } else {
      QV_LOG_WARN("failed to restrict access to main process memory: {}",
                  platform::fmt_windows_error(done.error()));
    }
  }
  QV_LOG_TRACE("process protection complete");
}

}  // namespace qv::startup
