#include "qv/browser_support/user_presence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qv/desktop_fixture/desktop_fixture.h"
#include "qv/install_fixture/install_fixture.h"
#include "qv/testing/matchers.h"

namespace qv::browser_support {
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
    PresenceOutcome expected;
    std::vector<std::string> error_lines;
  };
  const Case cases[] = {
      {"verified", ConsentAvailability::kAvailable, 0, PresenceOutcome::kVerified, {}},
      {"canceled",
       ConsentAvailability::kAvailable,
       6,
       PresenceOutcome::kCanceled,
       {"ERROR UserCancel"}},
      {"retries exhausted",
       ConsentAvailability::kAvailable,
       5,
       PresenceOutcome::kFailed,
       {"ERROR FailedSystemAuthenticationChallenge"}},
      {"busy",
       ConsentAvailability::kDeviceBusy,
       0,
       PresenceOutcome::kFailed,
       {"ERROR UserVerificationInProgress"}},
      // The machine's default: no Hello device.
      {"no device",
       ConsentAvailability::kDeviceNotPresent,
       1,
       PresenceOutcome::kFailed,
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
    EXPECT_EQ(verify_user_presence("Unlock Quorvane", "Cancel"), c.expected);
    EXPECT_EQ(log.lines(), c.error_lines);
    // Only the prompt text reaches the dialog.
    if (c.availability != ConsentAvailability::kDeviceBusy) {
      EXPECT_THAT(journal(), ElementsAre("prompt 0 Unlock Quorvane"));
    } else {
      EXPECT_THAT(journal(), IsEmpty());
    }
  }
}

}  // namespace
}  // namespace qv::browser_support
