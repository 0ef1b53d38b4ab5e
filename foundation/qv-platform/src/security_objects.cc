#include "security_internal.h"

#include "qv/platform/security.h"

#include "qv/platform/known_folders.h"
#include "qv/platform/machine.h"
#include "qv/windows/text.h"

namespace qv::windows {

namespace {

WindowsError win32(std::uint32_t code) { return WindowsError::from_win32(code); }

Result<platform::SecurityDescriptor, WindowsError> descriptor_of(const SecurityObject& object) {
  if (const platform::ProcessHandle* p = object.process_value()) {
    return platform::process_security_descriptor(*p);
  }
  if (const platform::File* f = object.file_value()) return platform::file_security_descriptor(*f);
  return Err(win32(platform::win32::kInvalidHandle));
}

}  // namespace

Result<SecurityObject, WindowsError> open_file_object(const std::string& path) {
  auto file = platform::File::open_for_attributes(path);
  if (!file) return Err(WindowsError::from_io_error(platform::io_error_from(file.error())));
  return validate_security_object(SecurityObject::file(std::move(*file)));
}

SecurityObject SecurityObject::file(platform::File file) {
  return SecurityObject(std::move(file), std::nullopt);
}
SecurityObject SecurityObject::process(platform::ProcessHandle process) {
  return SecurityObject(std::nullopt, std::move(process));
}

std::uint32_t SecurityObject::object_type() const {
  return process_ ? kSeKernelObject : kSeFileObject;
}

GenericMapping SecurityObject::generic_mapping() const {
  return process_ ? kProcessGenericMapping : kFileGenericMapping;
}

bool securable(const platform::ProcessHandle& process) {
  return process.is_current() || process.holds_system_handle();
}

bool SecurityObject::is_valid() const {
  if (process_) return securable(*process_);
  return file_.has_value();
}

Result<SecurityObject, WindowsError> validate_security_object(SecurityObject object) {
  if (!object.is_valid()) return Err(win32(platform::win32::kInvalidHandle));
  return object;
}

Result<SecurityInfo, WindowsError> read_security_info(const SecurityObject& object,
                                                      std::uint32_t information) {
  QV_ASSIGN_OR_RETURN(auto sd, descriptor_of(object));
  SecurityInfo info;
  if (information & kOwnerSecurityInformation) info.owner = sd.owner;
  if (information & kGroupSecurityInformation) info.group = sd.group;
  if (information & kDaclSecurityInformation) {
    info.dacl = sd.dacl;
    info.dacl_present = sd.dacl.has_value();
  }
  return info;
}

Result<std::string, WindowsError> sid_to_string(const platform::Sid& sid) {
  if (!platform::sid_bytes_valid(sid.bytes())) return Err(win32(platform::win32::kInvalidSid));
  return sid.to_string();
}

Result<AccessToken, WindowsError> AccessToken::open_process_token(
    const platform::ProcessHandle& process, std::uint32_t access) {
  (void)access;
  QV_ASSIGN_OR_RETURN(auto user, platform::process_user(process));
  return AccessToken(std::move(user));
}

Result<TokenUser, WindowsError> token_user_sid(const AccessToken& token) {
  return TokenUser{platform::user_sid(token.user()).bytes()};
}

Result<platform::Sid, WindowsError> sid_is_valid(const TokenUser& user) {
  auto sid = platform::Sid::from_bytes(user.sid);
  if (!sid) return Err(win32(platform::win32::kInvalidSid));
  return *sid;
}

Result<std::string, WindowsError> user_profile_directory(const AccessToken& token) {
  QV_ASSIGN_OR_RETURN(auto home, platform::user_home_directory(token.user()));
  return lossy_utf8(home);
}

Result<bool, WindowsError> file_owned_by_trusted_installer(const SecurityObject& object) {
  QV_ASSIGN_OR_RETURN(auto info, read_security_info(object, kOwnerSecurityInformation));
  if (!info.owner) return false;
  return *info.owner == *platform::Sid::parse(platform::kTrustedInstallerSid);
}

}  // namespace qv::windows

namespace qv::platform {

using windows::AccessToken;
using windows::read_security_info;
using windows::SecurityObject;
using windows::validate_security_object;

namespace {
WindowsError win32_error(std::uint32_t code) { return WindowsError::from_win32(code); }
}  // namespace

Result<std::string, WindowsError> current_user_profile_directory() {
  QV_ASSIGN_OR_RETURN(auto self,
                      validate_security_object(SecurityObject::process(ProcessHandle::current())));
  QV_ASSIGN_OR_RETURN(auto token, AccessToken::open_process_token(*self.process_value(), 0x8));
  return windows::user_profile_directory(token);
}

Result<std::string, WindowsError> file_owner_sid_string(std::string_view path) {
  QV_ASSIGN_OR_RETURN(auto object, windows::open_file_object(std::string(path)));
  QV_ASSIGN_OR_RETURN(auto info, read_security_info(object, windows::kOwnerSecurityInformation));
  if (!info.owner) return Err(win32_error(win32::kInvalidSid));
  return windows::sid_to_string(*info.owner);
}

Result<bool, WindowsError> process_image_owned_by_trusted_installer(const ProcessHandle& process) {
  QV_ASSIGN_OR_RETURN(auto path, platform::process_image_path(process));
  QV_ASSIGN_OR_RETURN(auto object, windows::open_file_object(path));
  return windows::file_owned_by_trusted_installer(object);
}

Result<bool, WindowsError> device_on_domain_account(DomainLookup* lookup) {
  DomainLookup unused;
  DomainLookup& found = lookup != nullptr ? *lookup : unused;
  QV_ASSIGN_OR_RETURN(auto dns_domain, dns_domain_name());
  if (!dns_domain.empty()) return true;
  found.no_dns_domain = true;
  QV_ASSIGN_OR_RETURN(auto domain_sid, primary_domain_sid());
  if (!domain_sid) {
    found.no_domain_sid = true;
    return false;
  }
  QV_ASSIGN_OR_RETURN(auto object,
                      validate_security_object(SecurityObject::process(ProcessHandle::current())));
  QV_ASSIGN_OR_RETURN(auto token, AccessToken::open_process_token(*object.process_value(), 8));
  QV_ASSIGN_OR_RETURN(auto user_buffer, windows::token_user_sid(token));
  QV_ASSIGN_OR_RETURN(auto user, windows::sid_is_valid(user_buffer));
  // The account domain of a user SID S-1-5-21-a-b-c-rid is S-1-5-21-a-b-c.
  const bool account_sid = user.authority == std::array<std::uint8_t, 6>{0, 0, 0, 0, 0, 5} &&
                           user.sub_authorities.size() == 5 && user.sub_authorities[0] == 21;
  if (!account_sid) return Err(win32_error(1257));  // ERROR_NON_ACCOUNT_SID
  Sid account_domain = user;
  account_domain.sub_authorities.pop_back();
  if (account_domain == *domain_sid) return true;
  found.other_account = true;
  return false;
}

Result<ProcessSecurity, WindowsError> ProcessSecurity::open(ProcessHandle process) {
  if (!windows::securable(process)) return Err(win32_error(win32::kInvalidHandle));
  QV_ASSIGN_OR_RETURN(auto user, process_user(process));
  return ProcessSecurity(std::move(process), std::move(user));
}

Result<Acl, WindowsError> ProcessSecurity::dacl() const {
  QV_ASSIGN_OR_RETURN(auto sd, process_security_descriptor(process_));
  if (!sd.dacl || !acl_valid(*sd.dacl)) return Err(win32_error(win32::kInvalidAcl));
  return std::move(*sd.dacl);
}

Result<Sid, WindowsError> ProcessSecurity::user() const {
  return windows::sid_is_valid(windows::TokenUser{user_sid(user_).bytes()});
}

Status<WindowsError> ProcessSecurity::write_dacl(const Acl& dacl) const {
  if (!acl_valid(dacl)) return Err(win32_error(win32::kInvalidAcl));
  return set_process_dacl(process_, dacl);
}

}  // namespace qv::platform
