// File: qv/platform/security.h
//
// Security identifiers, access-control lists and the security descriptors of
// processes and files on this machine; the owners of files, a process's DACL
// as its protection reads and rewrites it, and domain membership.
//
//   auto self = qv::platform::ProcessHandle::current();
//   auto sd = qv::platform::process_security_descriptor(self);
//   sd->dacl->aces.erase(sd->dacl->aces.begin());
//   (void)qv::platform::set_process_dacl(self, *sd->dacl);
//
// The POSIX back end maps users to SIDs as S-1-22-1-<uid> (the Unix-user
// authority), root to LocalSystem (S-1-5-18); a file owned by root is owned
// by the system's installer account (TrustedInstaller), as the system's own
// files are. A
// process's DACL is kept by the layer; writing the current process's DACL
// also applies the nearest real protection: the process stops being
// dumpable, so other processes of the user cannot read its memory.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qv/platform/file.h"
#include "qv/platform/process.h"
#include "qv/platform/user_id.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform {

struct Sid {
  std::uint8_t revision = 1;
  std::array<std::uint8_t, 6> authority{};
  std::vector<std::uint32_t> sub_authorities;

  static std::optional<Sid> parse(std::string_view text);  // "S-1-5-18"
  std::string to_string() const;
  // The binary form: revision, count, 6-byte authority, sub-authorities LE.
  std::vector<std::uint8_t> bytes() const;
  static std::optional<Sid> from_bytes(std::span<const std::uint8_t> bytes);
  friend bool operator==(const Sid&, const Sid&) = default;
};

// IsValidSid: revision 1, at most 15 sub-authorities, length consistent.
bool sid_bytes_valid(std::span<const std::uint8_t> bytes);

inline constexpr std::string_view kTrustedInstallerSid =
    "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
inline constexpr std::string_view kLocalSystemSid = "S-1-5-18";

namespace ace_type {
inline constexpr std::uint8_t kAccessAllowed = 0;
inline constexpr std::uint8_t kAccessDenied = 1;
inline constexpr std::uint8_t kSystemAudit = 2;
inline constexpr std::uint8_t kAccessAllowedObject = 5;
inline constexpr std::uint8_t kAccessDeniedObject = 6;
}  // namespace ace_type

struct Ace {
  std::uint8_t type = ace_type::kAccessAllowed;
  std::uint8_t flags = 0;
  std::uint32_t mask = 0;
  std::vector<std::uint8_t> sid;  // binary SID as stored in the entry
  friend bool operator==(const Ace&, const Ace&) = default;
};

struct Acl {
  std::uint8_t revision = 2;
  std::vector<Ace> aces;
  friend bool operator==(const Acl&, const Acl&) = default;
};

// IsValidAcl: revision 2 or 4, every allowed/denied entry with a valid SID.
bool acl_valid(const Acl& acl);

struct SecurityDescriptor {
  std::optional<Sid> owner;
  std::optional<Sid> group;
  std::optional<Acl> dacl;  // nullopt: a null DACL
};

// The user a process runs as (the user of its token).
Result<UserId, WindowsError> process_user(const ProcessHandle& process);
// The SID of a user.
Sid user_sid(const UserId& user);

Result<SecurityDescriptor, WindowsError> process_security_descriptor(const ProcessHandle& process);
// Only the current process's DACL can be written (Win32 5 otherwise).
Status<WindowsError> set_process_dacl(const ProcessHandle& process, const Acl& dacl);
Result<SecurityDescriptor, WindowsError> file_security_descriptor(const File& file);

// The rights that `acl` gives `trustee` (GetEffectiveRightsFromAclW): its
// entries for the SID itself, for Everyone and for every group the account
// belongs to, so that rights held through Administrators (an elevated
// process's) count. Each right is decided by the first entry naming it;
// inherit-only entries give nothing. Win32 1336 for an invalid list, 1337
// for an invalid SID.
//
// The POSIX back end's user belongs to Everyone, Authenticated Users, Users,
// its Unix groups (S-1-22-2-<gid>) and the emulated machine's extra groups
// (set_user_group_sids, emulation.h); any other SID to Everyone alone.
// Where the system lacks the call (wine), the Win32 back end counts the
// groups of this process's token for its own user the same way.
Result<std::uint32_t, WindowsError> effective_rights(const Acl& acl, const Sid& trustee);

// The profile folder of the user this process runs as.
Result<std::string, WindowsError> current_user_profile_directory();
// The owner of the file at `path` as text ("S-1-5-18").
Result<std::string, WindowsError> file_owner_sid_string(std::string_view path);
// Whether the image file of `process` is owned by TrustedInstaller.
Result<bool, WindowsError> process_image_owned_by_trusted_installer(
    const platform::ProcessHandle& process);

// A process's DACL and the user of its token, to check and rewrite the DACL.
class ProcessSecurity {
 public:
  // Win32 6 when the process cannot be secured; the token's error when its
  // user cannot be read.
  static Result<ProcessSecurity, WindowsError> open(platform::ProcessHandle process);
  // Win32 1336 for a null or invalid DACL.
  Result<Acl, WindowsError> dacl() const;
  // Win32 1337 for an invalid SID.
  Result<Sid, WindowsError> user() const;
  // Win32 1336 (nothing written) when `dacl` is invalid.
  Status<WindowsError> write_dacl(const Acl& dacl) const;

 private:
  ProcessSecurity(platform::ProcessHandle process, UserId user)
      : process_(std::move(process)), user_(std::move(user)) {}
  platform::ProcessHandle process_;
  UserId user_;
};

// What device_on_domain_account() found on its way, for its caller's log.
struct DomainLookup {
  bool no_dns_domain = false;  // the computer is in no DNS domain
  bool no_domain_sid = false;  // and the policy names no primary domain
  bool other_account = false;  // the user's account is of another domain
};

// True on a computer in a DNS domain, or whose user account belongs to the
// primary domain of the local security policy; `lookup` (when given) is
// filled also when the answer is an error.
Result<bool, WindowsError> device_on_domain_account(DomainLookup* lookup = nullptr);

}  // namespace qv::platform
