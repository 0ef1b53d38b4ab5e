// File: qv/startup/protection.h
//
// Tightens the access list of the program's own process object so that no
// other process (not even one of the same user) may read or write its memory,
// start threads in it or duplicate its handles. Afterwards the list grants the
// process's user only the rights in `kProtectedRights`, and nobody else
// anything, apart from OWNER RIGHTS entries that were already there.
//
//   qv::startup::protect_process_memory();  // once, right after start-up housekeeping
//
// The rules also work on an access list value:
//   qv::startup::restrict_acl(acl, user);        // OWNER RIGHTS entries + the user
//   qv::startup::has_protected_form(acl, user);  // true
#pragma once

#include <cstdint>

#include "qv/platform/security.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::startup {

// SYNCHRONIZE | READ_CONTROL | PROCESS_QUERY_LIMITED_INFORMATION |
// PROCESS_SUSPEND_RESUME | PROCESS_TERMINATE.
inline constexpr std::uint32_t kProtectedRights = 0x121801;

// Logs and carries on; the process runs unprotected when a step fails.
void protect_process_memory();

// Whether the process's access list already has the protected form.
Result<bool, platform::WindowsError> is_process_protected(std::uint32_t pid);
// Rewrites the process's access list into the protected form.
Status<platform::WindowsError> restrict_process_access(std::uint32_t pid);

// True when the SID's text begins with "S-1-3-4" (OWNER RIGHTS).
Result<bool, platform::WindowsError> is_owner_rights_sid(const platform::Sid& sid);

// At most two entries, each allowing exactly `kProtectedRights` to the user
// or to OWNER RIGHTS. An entry that is neither allowed nor denied fails with
// Win32 1630, an entry SID that cannot be read with 1337.
Result<bool, platform::WindowsError> has_protected_form(const platform::Acl& acl,
                                                        const platform::Sid& user);
// Drops every entry except allowed OWNER RIGHTS entries (order kept) and
// appends one allowing `kProtectedRights` to the user.
Status<platform::WindowsError> restrict_acl(platform::Acl& acl, const platform::Sid& user);

// The rights an access list grants a SID as the system reckons them: through
// entries for the SID, Everyone and the groups the account belongs to
// (platform::effective_rights). The access check runs on it, so a process
// whose rights come from Administrators is protected too.
Result<std::uint32_t, platform::WindowsError> effective_rights(const platform::Acl& acl,
                                                               const platform::Sid& sid);

}  // namespace qv::startup
