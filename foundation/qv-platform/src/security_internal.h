// Private to the back ends: securable objects and their security
// descriptors, shaped as the system's calls, under qv/platform/security.h.
//
//   auto object = qv::windows::open_file_object("C:\\Windows\\notepad.exe");
//   auto info = qv::windows::read_security_info(*object, qv::windows::kOwnerSecurityInformation);
//
// A process's DACL is read and written through platform::ProcessSecurity.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "qv/platform/file.h"
#include "qv/platform/security.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"
#include "qv/platform/process.h"

namespace qv::windows {

using platform::WindowsError;

inline constexpr std::uint32_t kSeFileObject = 1;
inline constexpr std::uint32_t kSeKernelObject = 6;
inline constexpr std::uint32_t kOwnerSecurityInformation = 1;
inline constexpr std::uint32_t kGroupSecurityInformation = 2;
inline constexpr std::uint32_t kDaclSecurityInformation = 4;

struct GenericMapping {
  std::uint32_t read, write, execute, all;
  friend bool operator==(const GenericMapping&, const GenericMapping&) = default;
};
inline constexpr GenericMapping kFileGenericMapping{0x00120089, 0x00120116, 0x001200A0, 0x001F01FF};
inline constexpr GenericMapping kProcessGenericMapping{0x80000000, 0x40000000, 0x20000000,
                                                       0x10000000};

// A securable object: an open file or a process.
class SecurityObject {
 public:
  static SecurityObject file(platform::File file);
  static SecurityObject process(platform::ProcessHandle process);

  std::uint32_t object_type() const;
  GenericMapping generic_mapping() const;
  bool is_valid() const;
  const platform::File* file_value() const { return file_ ? &*file_ : nullptr; }
  const platform::ProcessHandle* process_value() const { return process_ ? &*process_ : nullptr; }

 private:
  SecurityObject(std::optional<platform::File> f, std::optional<platform::ProcessHandle> p)
      : file_(std::move(f)), process_(std::move(p)) {}
  std::optional<platform::File> file_;
  std::optional<platform::ProcessHandle> process_;
};

// The open file at `path`, for its security descriptor.
Result<SecurityObject, WindowsError> open_file_object(const std::string& path);

// Whether a process can be secured: the current one, or one held by a
// handle of the system.
bool securable(const platform::ProcessHandle& process);

// The object when it is valid; otherwise it is released and Win32 6.
Result<SecurityObject, WindowsError> validate_security_object(SecurityObject object);

struct SecurityInfo {
  std::optional<platform::Sid> owner;
  std::optional<platform::Sid> group;
  std::optional<platform::Acl> dacl;  // nullopt when not asked or a null DACL
  bool dacl_present = false;          // the DACL was asked for and is not null
};
// Reads the parts named by `information` (owner 1, group 2, DACL 4).
Result<SecurityInfo, WindowsError> read_security_info(const SecurityObject& object,
                                                      std::uint32_t information);

// Win32 1337 for an invalid SID.
Result<std::string, WindowsError> sid_to_string(const platform::Sid& sid);

// An access token of a process.
class AccessToken {
 public:
  static Result<AccessToken, WindowsError> open_process_token(
      const platform::ProcessHandle& process, std::uint32_t access);
  const platform::UserId& user() const { return user_; }

 private:
  explicit AccessToken(platform::UserId user) : user_(std::move(user)) {}
  platform::UserId user_;
};

// The TOKEN_USER information of a token: its user SID in binary form.
struct TokenUser {
  std::vector<std::uint8_t> sid;
};
Result<TokenUser, WindowsError> token_user_sid(const AccessToken& token);
// The user SID when it is valid, else Win32 1337.
Result<platform::Sid, WindowsError> sid_is_valid(const TokenUser& user);
// The profile folder of the token's user.
Result<std::string, WindowsError> user_profile_directory(const AccessToken& token);

Result<bool, WindowsError> file_owned_by_trusted_installer(const SecurityObject& object);

}  // namespace qv::windows
