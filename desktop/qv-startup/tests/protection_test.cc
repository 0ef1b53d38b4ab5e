#include "qv/startup/protection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "qv/platform/process.h"
#include "qv/testing/matchers.h"
#ifndef _WIN32
#include <unistd.h>

#include "qv/platform/emulation.h"
#include "qv/testing/temp_dir.h"
#endif

namespace qv::startup {
namespace {

using platform::Ace;
using platform::Acl;
using platform::Sid;
using platform::WindowsError;
using ::qv::testing::ErrorIs;
using ::qv::testing::IsOk;
using ::qv::testing::IsOkAndHolds;

Sid sid(const char* text) { return *Sid::parse(text); }
const Sid kUser = sid("S-1-5-21-1004336348-1177238915-682003330-1001");
const Sid kSystem = sid("S-1-5-18");
const Sid kLogon = sid("S-1-5-5-0-271828");
const Sid kOwnerRights = sid("S-1-3-4");
const Sid kEveryone = sid("S-1-1-0");
constexpr std::uint32_t kAll = 0x1FFFFF;

Ace entry(std::uint8_t type, const Sid& s, std::uint32_t mask) {
  Ace a;
  a.type = type;
  a.mask = mask;
  a.sid = s.bytes();
  return a;
}
Ace allow(const Sid& s, std::uint32_t mask) {
  return entry(platform::ace_type::kAccessAllowed, s, mask);
}
Ace deny(const Sid& s, std::uint32_t mask) {
  return entry(platform::ace_type::kAccessDenied, s, mask);
}
Acl acl(std::vector<Ace> aces) {
  Acl a;
  a.aces = std::move(aces);
  return a;
}

TEST(Protection, RewritesDescriptorsIntoTheProtectedForm) {
  struct Case {
    const char* name;
    Acl before;
    bool protected_before;
    Acl after;
    bool protected_after;
  };
  const Case cases[] = {
      {"default process list: user, SYSTEM, logon session",
       acl({allow(kUser, kAll), allow(kSystem, kAll), allow(kLogon, 0x121411)}), false,
       acl({allow(kUser, kProtectedRights)}), true},
      {"owner rights entry stays ahead of the user",
       acl({allow(kUser, kAll), allow(kOwnerRights, kProtectedRights), allow(kSystem, kAll)}),
       false, acl({allow(kOwnerRights, kProtectedRights), allow(kUser, kProtectedRights)}), true},
      {"owner rights with another mask is kept, so the check fails again",
       acl({allow(kOwnerRights, 0x20000), allow(kUser, kAll)}), false,
       acl({allow(kOwnerRights, 0x20000), allow(kUser, kProtectedRights)}), false},
      {"denied entries are removed",
       acl({deny(kEveryone, 0x10), allow(kUser, kAll), deny(kUser, 0x1)}), false,
       acl({allow(kUser, kProtectedRights)}), true},
      {"denied owner rights entry is removed too",
       acl({deny(kOwnerRights, kProtectedRights), allow(kUser, kProtectedRights)}), false,
       acl({allow(kUser, kProtectedRights)}), true},
      {"three acceptable entries are never protected",
       acl({allow(kOwnerRights, kProtectedRights), allow(kOwnerRights, kProtectedRights),
            allow(kUser, kProtectedRights)}),
       false,
       acl({allow(kOwnerRights, kProtectedRights), allow(kOwnerRights, kProtectedRights),
            allow(kUser, kProtectedRights)}),
       false},
      {"already protected", acl({allow(kUser, kProtectedRights)}), true,
       acl({allow(kUser, kProtectedRights)}), true},
      {"another principal with the protected mask",
       acl({allow(kUser, kProtectedRights), allow(kSystem, kProtectedRights)}), false,
       acl({allow(kUser, kProtectedRights)}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(has_protected_form(c.before, kUser), IsOkAndHolds(c.protected_before));
    Acl rewritten = c.before;
    ASSERT_THAT(restrict_acl(rewritten, kUser), IsOk());
    EXPECT_EQ(rewritten, c.after);
    EXPECT_THAT(has_protected_form(rewritten, kUser), IsOkAndHolds(c.protected_after));
  }
}

TEST(Protection, RejectsOtherEntryTypesAndUnreadableSids) {
  const WindowsError unsupported = WindowsError::from_hresult(0x8007065E);
  const WindowsError invalid_sid = WindowsError::from_hresult(0x80070539);
  Acl audit =
      acl({allow(kUser, kProtectedRights), entry(platform::ace_type::kSystemAudit, kSystem, 1)});
  EXPECT_THAT(has_protected_form(audit, kUser), ErrorIs(unsupported));
  EXPECT_THAT(restrict_acl(audit, kUser), ErrorIs(unsupported));

  Acl broken = acl({allow(kUser, kAll)});
  broken.aces[0].sid = {1, 9, 0};  // claims nine sub-authorities, has none
  EXPECT_THAT(has_protected_form(broken, kUser), ErrorIs(invalid_sid));
  EXPECT_THAT(restrict_acl(broken, kUser), ErrorIs(invalid_sid));

  EXPECT_THAT(is_owner_rights_sid(kOwnerRights), IsOkAndHolds(true));
  EXPECT_THAT(is_owner_rights_sid(kSystem), IsOkAndHolds(false));
}

// The rights of this process's own user, as the access check asks for them:
// directly, through Everyone, and through a group the user belongs to. The
// user of an elevated process gets its rights from Administrators alone.
class EffectiveRights : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef _WIN32
    // The emulated user is elevated, as wine's is: a member of Administrators.
    platform::set_state_directory(dir_.path() / "machine");
    ASSERT_THAT(platform::set_user_group_sids("S-1-5-32-544"), IsOk());
#endif
    auto user = platform::process_user(platform::ProcessHandle::current());
    ASSERT_THAT(user, IsOk());
    me_ = platform::user_sid(*user);
  }
#ifndef _WIN32
  qv::testing::TempDir dir_;
#endif
  Sid me_;
};

const Sid kAdministrators = sid("S-1-5-32-544");
const Sid kGuests = sid("S-1-5-32-546");

TEST_F(EffectiveRights, CountTheEntriesOfTheUserAndOfItsGroups) {
  struct Case {
    const char* name;
    Acl list;
    std::uint32_t mine;     // the rights of this process's user
    std::uint32_t someone;  // of a user of no known group
  };
  const Ace someone_all = allow(kUser, kAll);
  const Case cases[] = {
      {"allowed to the user", acl({allow(me_, kAll)}), kAll, 0},
      {"another principal only", acl({allow(kLogon, kAll)}), 0, 0},
      {"everyone counts", acl({allow(kEveryone, 0x20000)}), 0x20000, 0x20000},
      {"denied first wins", acl({deny(me_, 0x20000), allow(me_, 0x60000), someone_all}), 0x40000,
       kAll},
      {"allowed first wins", acl({allow(me_, 0x60000), deny(me_, 0x20000)}), 0x60000, 0},
      {"elevated: only Administrators and the logon session",
       acl({allow(kAdministrators, kAll), allow(kLogon, 0x121411)}), kAll, 0},
      {"a group's rights add to the user's",
       acl({allow(me_, 0x20000), allow(kAdministrators, 0x40000)}), 0x60000, 0},
      {"denied to a group first wins over the user's entry",
       acl({deny(kAdministrators, 0x40000), allow(me_, 0x60000)}), 0x20000, 0},
      {"a group the user is not in", acl({allow(kGuests, kAll)}), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(startup::effective_rights(c.list, me_), IsOkAndHolds(c.mine));
    EXPECT_THAT(startup::effective_rights(c.list, kUser), IsOkAndHolds(c.someone));
  }
  Acl inherit_only = acl({allow(me_, kAll)});
  inherit_only.aces[0].flags = 0x08;
  EXPECT_THAT(startup::effective_rights(inherit_only, me_), IsOkAndHolds(0u));
}

// A process whose list grants its user nothing directly, only through
// Administrators, still passes the access check and ends protected.
TEST_F(EffectiveRights, ProtectAProcessWhoseRightsComeFromAdministrators) {
  const auto self = platform::ProcessHandle::current();
  ASSERT_THAT(platform::set_process_dacl(
                  self, acl({allow(kAdministrators, kAll), allow(kLogon, 0x121411)})),
              IsOk());
  const std::uint32_t pid = self.pid();
  EXPECT_THAT(is_process_protected(pid), IsOkAndHolds(false));
  ASSERT_THAT(restrict_process_access(pid), IsOk());
  EXPECT_THAT(is_process_protected(pid), IsOkAndHolds(true));
  auto now = platform::process_security_descriptor(self);
  ASSERT_THAT(now, IsOk());
  EXPECT_EQ(now->dacl, acl({allow(me_, kProtectedRights)}));
}

}  // namespace
}  // namespace qv::startup
