#include "qv/platform/security.h"

#include <windows.h>
// windows.h first: the security declarations build on it.
#include <aclapi.h>

#include <vector>

#include "effective_rights.h"
#include "internal_win.h"

namespace qv::platform {

namespace {

std::optional<Sid> sid_of(PSID sid) {
  if (sid == nullptr || !IsValidSid(sid)) return std::nullopt;
  const auto* bytes = static_cast<const std::uint8_t*>(sid);
  return Sid::from_bytes(std::span<const std::uint8_t>(bytes, GetLengthSid(sid)));
}

Result<Sid, WindowsError> token_user(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return Err(internal::last_error());
  internal::Handle owned(token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buf(size ? size : 1);
  if (!GetTokenInformation(token, TokenUser, buf.data(), size, &size)) {
    return Err(internal::last_error());
  }
  auto sid = sid_of(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid);
  if (!sid) return Err(WindowsError::from_win32(win32::kInvalidSid));
  return *sid;
}

// The entries of a binary ACL as the layer's values.
Acl acl_of(const ACL* acl) {
  Acl out;
  out.revision = acl->AclRevision;
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    void* raw = nullptr;
    if (!GetAce(const_cast<ACL*>(acl), i, &raw)) break;
    const auto* header = static_cast<const ACE_HEADER*>(raw);
    Ace ace;
    ace.type = header->AceType;
    ace.flags = header->AceFlags;
    // Allowed, denied and audit entries share one layout: header, mask, SID.
    const auto* basic = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
    ace.mask = basic->Mask;
    if (ace.type <= ace_type::kSystemAudit) {
      const auto* sid = reinterpret_cast<const std::uint8_t*>(&basic->SidStart);
      const std::size_t room = header->AceSize - offsetof(ACCESS_ALLOWED_ACE, SidStart);
      ace.sid.assign(sid, sid + room);
      if (auto parsed = Sid::from_bytes(ace.sid)) ace.sid = parsed->bytes();
    }
    out.aces.push_back(std::move(ace));
  }
  return out;
}

}  // namespace

Result<SecurityDescriptor, WindowsError> internal::descriptor_of(HANDLE object,
                                                                 SE_OBJECT_TYPE type) {
  PSID owner = nullptr, group = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  DWORD rc = GetSecurityInfo(
      object, type,
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
      &group, &dacl, nullptr, &sd);
  if (rc != ERROR_SUCCESS) return Err(WindowsError::from_win32(rc));
  SecurityDescriptor out;
  out.owner = sid_of(owner);
  out.group = sid_of(group);
  if (dacl != nullptr) out.dacl = acl_of(dacl);
  LocalFree(sd);
  return out;
}

namespace {

// The binary form of an ACL, for SetSecurityInfo.
std::vector<std::uint8_t> acl_bytes(const Acl& acl) {
  std::vector<std::uint8_t> out(sizeof(ACL));
  for (const Ace& ace : acl.aces) {
    const std::size_t size = 8 + ace.sid.size();
    const std::size_t at = out.size();
    out.resize(at + ((size + 3) & ~std::size_t{3}));
    out[at] = ace.type;
    out[at + 1] = ace.flags;
    const auto ace_size = static_cast<std::uint16_t>(out.size() - at);
    out[at + 2] = static_cast<std::uint8_t>(ace_size);
    out[at + 3] = static_cast<std::uint8_t>(ace_size >> 8);
    for (int k = 0; k < 4; ++k) out[at + 4 + k] = static_cast<std::uint8_t>(ace.mask >> (8 * k));
    std::copy(ace.sid.begin(), ace.sid.end(), out.begin() + static_cast<std::ptrdiff_t>(at + 8));
  }
  const auto total = static_cast<std::uint16_t>(out.size());
  out[0] = acl.revision;
  out[1] = 0;
  out[2] = static_cast<std::uint8_t>(total);
  out[3] = static_cast<std::uint8_t>(total >> 8);
  out[4] = static_cast<std::uint8_t>(acl.aces.size());
  out[5] = static_cast<std::uint8_t>(acl.aces.size() >> 8);
  out[6] = out[7] = 0;
  return out;
}

}  // namespace

Sid user_sid(const UserId& user) {
  // A text that is no SID names nobody: the null SID.
  if (auto sid = Sid::parse(user.text())) return *sid;
  return *Sid::parse("S-1-0-0");
}

Result<UserId, WindowsError> process_user(const ProcessHandle& process) {
  QV_ASSIGN_OR_RETURN(Sid sid, token_user(ProcessAccess::get(process)));
  return UserIdAccess::of_text(sid.to_string());
}

Result<SecurityDescriptor, WindowsError> process_security_descriptor(const ProcessHandle& process) {
  return internal::descriptor_of(ProcessAccess::get(process), SE_KERNEL_OBJECT);
}

// Only this process's own DACL is written: it keeps other processes of the
// user from reading its memory or taking it over.
Status<WindowsError> set_process_dacl(const ProcessHandle& process, const Acl& dacl) {
  if (!process.is_current()) return Err(WindowsError::from_win32(win32::kAccessDenied));
  if (!acl_valid(dacl)) return Err(WindowsError::from_win32(win32::kInvalidAcl));
  std::vector<std::uint8_t> bytes = acl_bytes(dacl);
  auto* acl = reinterpret_cast<PACL>(bytes.data());
  if (!IsValidAcl(acl)) return Err(WindowsError::from_win32(win32::kInvalidAcl));
  DWORD rc = SetSecurityInfo(GetCurrentProcess(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION,
                             nullptr, nullptr, acl, nullptr);
  if (rc != ERROR_SUCCESS) return Err(WindowsError::from_win32(rc));
  return {};
}

Result<SecurityDescriptor, WindowsError> file_security_descriptor(const File& file) {
  return internal::descriptor_of(FileAccess::get(file), SE_FILE_OBJECT);
}

namespace {

// The user and every group of this process's token.
Result<std::vector<Sid>, WindowsError> own_token_members() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return Err(internal::last_error());
  }
  internal::Handle owned(token);
  DWORD size = 0;
  GetTokenInformation(token, TokenGroups, nullptr, 0, &size);
  std::vector<unsigned char> buf(size ? size : 1);
  if (!GetTokenInformation(token, TokenGroups, buf.data(), size, &size)) {
    return Err(internal::last_error());
  }
  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buf.data());
  std::vector<Sid> members;
  for (DWORD i = 0; i < groups->GroupCount; ++i) {
    if (auto sid = sid_of(groups->Groups[i].Sid)) members.push_back(std::move(*sid));
  }
  return members;
}

}  // namespace

Result<std::uint32_t, WindowsError> effective_rights(const Acl& acl, const Sid& trustee) {
  if (!acl_valid(acl)) return Err(WindowsError::from_win32(win32::kInvalidAcl));
  std::vector<std::uint8_t> acl_data = acl_bytes(acl);
  std::vector<std::uint8_t> sid_data = trustee.bytes();
  auto* list = reinterpret_cast<PACL>(acl_data.data());
  if (!IsValidAcl(list)) return Err(WindowsError::from_win32(win32::kInvalidAcl));
  if (!IsValidSid(sid_data.data())) return Err(WindowsError::from_win32(win32::kInvalidSid));
  TRUSTEE_W who{};
  BuildTrusteeWithSidW(&who, sid_data.data());
  ACCESS_MASK rights = 0;
  const DWORD rc = GetEffectiveRightsFromAclW(list, &who, &rights);
  if (rc == ERROR_SUCCESS) return static_cast<std::uint32_t>(rights);
  if (rc != ERROR_INVALID_FUNCTION && rc != ERROR_CALL_NOT_IMPLEMENTED) {
    return Err(WindowsError::from_win32(rc));
  }
  // A system without the call (wine) still knows this process's groups: its
  // own user's rights come from them as the call would have counted them.
  std::vector<Sid> members = {trustee, *Sid::parse("S-1-1-0")};
  QV_ASSIGN_OR_RETURN(Sid own_user, token_user(GetCurrentProcess()));
  if (trustee == own_user) {
    QV_ASSIGN_OR_RETURN(auto groups, own_token_members());
    for (auto& g : groups) members.push_back(std::move(g));
  }
  return internal::rights_of_members(acl, members);
}

}  // namespace qv::platform
