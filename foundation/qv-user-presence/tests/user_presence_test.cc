#include "qv/user_presence/user_presence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qv/desktop_fixture/desktop_fixture.h"
#include "qv/install_fixture/install_fixture.h"
#include "qv/testing/matchers.h"

namespace qv::user_presence {
namespace {

using platform::ConsentAvailability;
using ::qv::desktop_fixture::DesktopTest;
using ::qv::testing::IsOk;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace emu = ::qv::platform::emulation;

class UserPresenceTest : public DesktopTest {};

TEST_F(UserPresenceTest, FourOutcomes) {
  struct Case {
    const char* name;
    ConsentAvailability availability;
    std::uint32_t result;
    std::optional<UserPresenceError> expected;
    std::vector<std::string> error_lines;
  };
  const Case cases[] = {
      {"verified", ConsentAvailability::kAvailable, 0, std::nullopt, {}},
      {"canceled",
       ConsentAvailability::kAvailable,
       6,
       UserPresenceError::kUserCanceled,
       {"ERROR UserCancel"}},
      {"retries exhausted",
       ConsentAvailability::kAvailable,
       5,
       UserPresenceError::kVerificationFailure,
       {"ERROR FailedSystemAuthenticationChallenge"}},
      {"busy",
       ConsentAvailability::kDeviceBusy,
       0,
       UserPresenceError::kVerificationFailure,
       {"ERROR UserVerificationInProgress"}},
      // The machine's default: no Hello device.
      {"no device",
       ConsentAvailability::kDeviceNotPresent,
       1,
       UserPresenceError::kVerificationFailure,
       {"ERROR FailedSystemAuthenticationChallenge"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    emu::EmulatedVerifier v;
    v.availability = c.availability;
    v.result = c.result;
    ASSERT_THAT(emu::set_verifier(v), IsOk());
    clear_journal();
    install_fixture::LogCapture log(log::Level::kError);
    auto st = verify_user_presence({"Unlock Quorvane", "Cancel"});
    if (c.expected) {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error(), *c.expected);
    } else {
      EXPECT_TRUE(st);
    }
    EXPECT_EQ(log.lines(), c.error_lines);
    // Only the prompt text reaches the dialog.
    if (c.availability != ConsentAvailability::kDeviceBusy) {
      EXPECT_THAT(journal(), ElementsAre("prompt 0 Unlock Quorvane"));
    } else {
      EXPECT_THAT(journal(), IsEmpty());
    }
  }
}

TEST(UserPresenceErrorTest, Names) {
  EXPECT_EQ(debug_name(UserPresenceError::kBiometryUnavailable), "BiometryUnavailable");
  EXPECT_EQ(debug_name(UserPresenceError::kVerificationFailure), "VerificationFailure");
  EXPECT_EQ(debug_name(UserPresenceError::kUserCanceled), "UserCanceled");
}

}  // namespace
}  // namespace qv::user_presence
