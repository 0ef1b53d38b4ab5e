// The machine's trust folder of the Win32 back end, run under wine: the
// test gives ProgramData\Quorvane\trust the DACL an installer gives it and
// then spoils one step at a time.
#include <windows.h>
// windows.h first: the security declarations build on it.
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "internal_win.h"
#include "qv/platform/known_folders.h"
#include "qv/platform/tls_trust.h"
#include "qv/testing/matchers.h"

namespace qv::platform {
namespace {

using qv::testing::IsOk;

// Owner Administrators; full control for the system and the administrators,
// reading for users; protected from what ProgramData passes down.
constexpr wchar_t kInstalled[] = L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;BU)";
// The same with users allowed to add files or write.
constexpr wchar_t kUsersWrite[] = L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FRFW;;;BU)";
// Owned by the current user (the owner SID is filled in).
constexpr wchar_t kOwnedByUserFormat[] = L"O:%sD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;BU)";

constexpr char kFileName[] = "qv-platform-test-trust.txt";
constexpr char kText[] = "trusted text\n";

std::wstring program_data() {
  auto base = known_folder(kFolderProgramData);
  EXPECT_THAT(base, IsOk());
  return base ? internal::widen(*base) : std::wstring();
}

// Sets owner and DACL of `path` from SDDL; the system's own error otherwise.
DWORD set_security(const std::wstring& path, const std::wstring& sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd,
                                                            nullptr)) {
    return GetLastError();
  }
  PSID owner = nullptr;
  PACL dacl = nullptr;
  BOOL defaulted = FALSE, present = FALSE;
  GetSecurityDescriptorOwner(sd, &owner, &defaulted);
  GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
  const DWORD rc = SetNamedSecurityInfoW(
      const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
      owner, nullptr, dacl, nullptr);
  LocalFree(sd);
  return rc;
}

std::wstring current_user_sid() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  char buf[256] = {};
  DWORD size = sizeof buf;
  GetTokenInformation(token, TokenUser, buf, size, &size);
  CloseHandle(token);
  wchar_t* text = nullptr;
  ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf)->User.Sid, &text);
  std::wstring out = text ? text : L"";
  LocalFree(text);
  return out;
}

class TrustFolderWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring base = program_data();
    ASSERT_FALSE(base.empty());
    quorvane_ = base + L"\\Quorvane";
    trust_ = quorvane_ + L"\\trust";
    file_ = trust_ + L"\\" + internal::widen(kFileName);
    CreateDirectoryW(quorvane_.c_str(), nullptr);
    CreateDirectoryW(trust_.c_str(), nullptr);
    SetFileAttributesW(file_.c_str(), FILE_ATTRIBUTE_NORMAL);
    {
      std::ofstream out(internal::narrow(file_), std::ios::binary | std::ios::trunc);
      out << kText;
    }
    for (const std::wstring* p : {&quorvane_, &trust_, &file_}) {
      ASSERT_EQ(set_security(*p, kInstalled), 0u) << internal::narrow(*p);
    }
  }

  // Whether the system kept the owner it was given. Wine on a file system
  // without extended attributes keeps no security descriptor: it answers
  // one made from the file's mode, owned by the user.
  bool kept_administrators_owner() const {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetNamedSecurityInfoW(file_.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &sd) != ERROR_SUCCESS) {
      return false;
    }
    PSID administrators = nullptr;
    ConvertStringSidToSidW(L"S-1-5-32-544", &administrators);
    const bool kept = administrators != nullptr && EqualSid(owner, administrators);
    LocalFree(administrators);
    LocalFree(sd);
    return kept;
  }

  std::wstring quorvane_, trust_, file_;
};

TEST_F(TrustFolderWinTest, ReadsOnlyWhatOnlyAdministratorsCanChange) {
  if (!kept_administrators_owner()) {
    // What the system reports then (a user's folders and file) is not trusted.
    EXPECT_EQ(machine_trust_text(kFileName), std::nullopt);
    GTEST_SKIP() << "this system keeps no DACL or owner it is given here (wine derives them "
                    "from the file's mode), so no trust folder can be installed: only a real "
                    "Windows shows one being read";
  }
  ASSERT_EQ(machine_trust_text(kFileName), kText) << "the folders as installed must be trusted";
  wchar_t owned_by_user[256] = {};
  swprintf(owned_by_user, 256, kOwnedByUserFormat, current_user_sid().c_str());
  struct Case {
    const char* what;
    const std::wstring* path;
    const wchar_t* sddl;
  };
  const Case kCases[] = {
      {"users may write the file", &file_, kUsersWrite},
      {"users may add files to the trust folder", &trust_, kUsersWrite},
      {"users may add folders to the Quorvane folder", &quorvane_, kUsersWrite},
      {"the file belongs to a user", &file_, owned_by_user},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(set_security(*c.path, c.sddl), 0u);
    EXPECT_EQ(machine_trust_text(kFileName), std::nullopt);
    ASSERT_EQ(set_security(*c.path, kInstalled), 0u);
    EXPECT_EQ(machine_trust_text(kFileName), kText);
  }
  EXPECT_EQ(machine_trust_text("qv-platform-test-absent.txt"), std::nullopt);
  EXPECT_EQ(machine_trust_text("..\\Quorvane\\trust\\qv-platform-test-trust.txt"), std::nullopt);
}

}  // namespace
}  // namespace qv::platform
