#include "security_internal.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "qv/platform/machine.h"
#include "qv/platform/emulation.h"
#include "qv/test_child/child_process.h"
#include "qv/testing/matchers.h"
#include "qv/testing/temp_dir.h"

namespace qv::windows {
namespace {

namespace fs = std::filesystem;
using platform::Ace;
using platform::Acl;
using platform::device_on_domain_account;
using platform::DomainLookup;
using platform::file_owner_sid_string;
using platform::process_image_owned_by_trusted_installer;
using platform::ProcessHandle;
using platform::ProcessSecurity;
using platform::Sid;
using ::qv::test_child::ChildProcess;
using ::qv::testing::ErrorIs;
using ::qv::testing::IsOk;
using ::qv::testing::IsOkAndHolds;

class SecurityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    platform::set_state_directory(root_ / "machine");
  }
  // A file that belongs to an ordinary user (not root).
  fs::path user_file(const char* name) {
    fs::path p = root_ / name;
    fs::copy_file("/bin/cat", p);
    if (::geteuid() == 0) {
      EXPECT_EQ(::chown(p.c_str(), 65534, 65534), 0);
    }
    return p;
  }
  qv::testing::TempDir temp_;
  fs::path root_;
};

TEST_F(SecurityTest, SidTextForms) {
  struct Case {
    const char* text;
    bool valid;
  };
  constexpr Case cases[] = {
      {"S-1-5-18", true},
      {"S-1-5-32-544", true},
      {"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", true},
      {"S-1-22-1-1000", true},
      {"S-2-5-18", false},
      {"S-1-5-x", false},
      {"S-1", false},
      {"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto sid = Sid::parse(c.text);
    ASSERT_EQ(sid.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_THAT(sid_to_string(*sid), IsOkAndHolds(std::string(c.text)));
    EXPECT_EQ(Sid::from_bytes(sid->bytes()), sid);
  }
  Sid too_many{1, {0, 0, 0, 0, 0, 5}, std::vector<std::uint32_t>(16, 1)};
  EXPECT_THAT(sid_to_string(too_many), ErrorIs(WindowsError::from_win32(1337)));
}

TEST_F(SecurityTest, OwnersAndTrustedInstaller) {
  auto system_file = SecurityObject::file(*platform::File::open_for_reading("/bin/sh"));
  EXPECT_THAT(file_owned_by_trusted_installer(system_file), IsOkAndHolds(true));
  fs::path mine = user_file("mine");
  auto own_file = SecurityObject::file(*platform::File::open_for_reading(mine.string()));
  EXPECT_THAT(file_owned_by_trusted_installer(own_file), IsOkAndHolds(false));
  EXPECT_THAT(file_owner_sid_string("/bin/sh"),
              IsOkAndHolds(std::string(platform::kTrustedInstallerSid)));
  EXPECT_THAT(file_owner_sid_string((root_ / "absent").string()),
              ErrorIs(WindowsError::from_win32(2)));

  auto system_child = ChildProcess::spawn("/bin/cat", {});
  auto user_child = ChildProcess::spawn(mine.string(), {});
  ASSERT_TRUE(system_child && user_child);
  auto sp = ProcessHandle::open(system_child->pid(), 0x1000);
  auto up = ProcessHandle::open(user_child->pid(), 0x1000);
  ASSERT_THAT(sp, IsOk());
  ASSERT_THAT(up, IsOk());
  EXPECT_THAT(process_image_owned_by_trusted_installer(*sp), IsOkAndHolds(true));
  EXPECT_THAT(process_image_owned_by_trusted_installer(*up), IsOkAndHolds(false));
}

TEST_F(SecurityTest, TokenUserAndProfile) {
  auto token = AccessToken::open_process_token(ProcessHandle::current(), 8);
  ASSERT_THAT(token, IsOk());
  auto user = token_user_sid(*token);
  ASSERT_THAT(user, IsOk());
  auto sid = sid_is_valid(*user);
  ASSERT_THAT(sid, IsOk());
  EXPECT_EQ(*sid, platform::user_sid(*platform::user_id_from_text(std::to_string(::geteuid()))));
  EXPECT_THAT(sid_is_valid(TokenUser{{1, 2, 0}}), ErrorIs(WindowsError::from_win32(1337)));
  passwd* pw = ::getpwuid(::geteuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_THAT(user_profile_directory(*token), IsOkAndHolds(std::string(pw->pw_dir)));
  EXPECT_THAT(platform::current_user_profile_directory(), IsOkAndHolds(std::string(pw->pw_dir)));
}

TEST_F(SecurityTest, ProcessSecurityOfTheCurrentProcess) {
  auto security = ProcessSecurity::open(ProcessHandle::current());
  ASSERT_THAT(security, IsOk());
  EXPECT_THAT(
      security->user(),
      IsOkAndHolds(platform::user_sid(*platform::user_id_from_text(std::to_string(::geteuid())))));
  auto dacl = security->dacl();
  ASSERT_THAT(dacl, IsOk());
  ASSERT_EQ(dacl->aces.size(), 2u);
  EXPECT_EQ(Sid::from_bytes(dacl->aces[1].sid)->to_string(), "S-1-5-18");
  Acl invalid{2, {Ace{platform::ace_type::kAccessAllowed, 0, 1, {9, 9}}}};
  EXPECT_THAT(security->write_dacl(invalid), ErrorIs(WindowsError::from_win32(1336)));
}

TEST_F(SecurityTest, SecurityObjectOfTheCurrentProcess) {
  auto process = validate_security_object(SecurityObject::process(ProcessHandle::current()));
  ASSERT_THAT(process, IsOk());
  EXPECT_EQ(process->object_type(), kSeKernelObject);
  EXPECT_EQ(process->generic_mapping(), kProcessGenericMapping);
  auto info = read_security_info(*process, kDaclSecurityInformation);
  ASSERT_THAT(info, IsOk());
  EXPECT_TRUE(info->dacl_present);
  EXPECT_FALSE(info->owner.has_value());
  auto security = ProcessSecurity::open(ProcessHandle::current());
  ASSERT_THAT(security, IsOk());
  EXPECT_EQ(info->dacl, *security->dacl());
}

// Writes a DACL with unusual entries to the current process and reads it back:
// an audit entry, an object entry with a malformed SID and a plain deny entry
// are kept as written, for the caller to judge.
int write_and_read_back() {
  auto security = ProcessSecurity::open(ProcessHandle::current());
  if (!security) return 1;
  Acl acl{2,
          {Ace{platform::ace_type::kSystemAudit, 0, 1, Sid::parse("S-1-5-18")->bytes()},
           Ace{platform::ace_type::kAccessDeniedObject, 0, 1, {1, 5, 0}},
           Ace{platform::ace_type::kAccessDenied, 0, 0x10, Sid::parse("S-1-1-0")->bytes()}}};
  if (!security->write_dacl(acl)) return 2;
  auto read = security->dacl();
  if (!read) return 3;
  if (*read != acl) return 4;
  // A rejected list leaves the written one in place.
  Acl invalid{2, {Ace{platform::ace_type::kAccessAllowed, 0, 1, {9, 9}}}};
  if (security->write_dacl(invalid).error() != WindowsError::from_win32(1336)) return 5;
  auto after = security->dacl();
  if (!after || *after != acl) return 6;
  if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) return 7;
  return 0;
}

TEST_F(SecurityTest, WrittenDaclIsReadBackAndProtectsTheProcess) {
  // Writing makes the process non-dumpable, so it runs in a child of its own.
  EXPECT_EXIT(std::_Exit(write_and_read_back()), ::testing::ExitedWithCode(0), "");
}

TEST_F(SecurityTest, DomainMembership) {
  struct Case {
    const char* what;
    const char* dns_domain;
    const char* primary_sid;
    const char* user_sid;
    std::optional<bool> answer;  // nullopt: Win32 1257
    DomainLookup lookup;
  };
  const Case cases[] = {
      {"workgroup", "", "", "", false, {true, true, false}},
      {"dns domain", "corp.example", "", "", true, {}},
      {"account of the primary domain",
       "",
       "S-1-5-21-1-2-3",
       "S-1-5-21-1-2-3-1001",
       true,
       {true, false, false}},
      {"account of another domain",
       "",
       "S-1-5-21-1-2-3",
       "S-1-5-21-7-8-9-1001",
       false,
       {true, false, true}},
      {"local user without account domain",
       "",
       "S-1-5-21-1-2-3",
       "",
       std::nullopt,
       {true, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_THAT(platform::set_dns_domain_name(c.dns_domain), IsOk());
    ASSERT_THAT(platform::set_primary_domain_sid(c.primary_sid), IsOk());
    ASSERT_THAT(platform::set_user_sid(c.user_sid), IsOk());
    DomainLookup lookup;
    if (c.answer) {
      EXPECT_THAT(device_on_domain_account(&lookup), IsOkAndHolds(*c.answer));
    } else {
      EXPECT_THAT(device_on_domain_account(&lookup), ErrorIs(WindowsError::from_win32(1257)));
    }
    EXPECT_EQ(lookup.no_dns_domain, c.lookup.no_dns_domain);
    EXPECT_EQ(lookup.no_domain_sid, c.lookup.no_domain_sid);
    EXPECT_EQ(lookup.other_account, c.lookup.other_account);
  }
}

}  // namespace
}  // namespace qv::windows
