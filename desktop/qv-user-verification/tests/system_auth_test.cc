#include "qv/user_verification/system_auth.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qv/desktop_fixture/desktop_fixture.h"
#include "qv/install_fixture/install_fixture.h"
#include "qv/testing/matchers.h"

namespace qv::user_verification {
namespace {

using platform::ConsentAvailability;
using ::qv::desktop_fixture::DesktopTest;
using ::qv::testing::IsOk;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using K = SystemAuthError::Kind;
namespace emu = ::qv::platform::emulation;

class SystemAuthTest : public DesktopTest {};

TEST_F(SystemAuthTest, OutcomesAndTheirLogLines) {
  struct Case {
    const char* name;
    ConsentAvailability availability;
    std::optional<std::uint32_t> availability_error;
    std::uint32_t result;
    std::optional<std::uint32_t> error;
    std::optional<K> expected;  // nullopt: success
    std::vector<std::string> lines;
    bool prompted;
  };
  const Case cases[] = {
      {"verified",
       ConsentAvailability::kAvailable,
       std::nullopt,
       0,
       std::nullopt,
       std::nullopt,
       {},
       true},
      {"canceled",
       ConsentAvailability::kAvailable,
       std::nullopt,
       6,
       std::nullopt,
       K::kUserCancel,
       {},
       true},
      {"retries exhausted",
       ConsentAvailability::kAvailable,
       std::nullopt,
       5,
       std::nullopt,
       K::kFailedSystemAuthenticationChallenge,
       {"WARN Windows Hello verification failed with status code 5"},
       true},
      // Not usable: the prompt still runs and says so itself.
      {"not configured",
       ConsentAvailability::kNotConfiguredForUser,
       std::nullopt,
       2,
       std::nullopt,
       K::kFailedSystemAuthenticationChallenge,
       {"WARN Windows Hello verification failed with status code 2"},
       true},
      {"busy",
       ConsentAvailability::kDeviceBusy,
       std::nullopt,
       0,
       std::nullopt,
       K::kUserVerificationInProgress,
       {},
       false},
      {"prompt fails",
       ConsentAvailability::kAvailable,
       std::nullopt,
       0,
       0x80004005,
       K::kFailedSystemAuthenticationChallenge,
       {"WARN Windows Hello verification failed: Error HRESULT(0x80004005)"},
       true},
      {"availability fails",
       ConsentAvailability::kAvailable,
       0x80004005,
       0,
       std::nullopt,
       std::nullopt,
       {"ERROR Error HRESULT(0x80004005)"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    emu::EmulatedVerifier v;
    v.availability = c.availability;
    v.availability_error = c.availability_error;
    v.result = c.result;
    v.error = c.error;
    ASSERT_THAT(emu::set_verifier(v), IsOk());
    clear_journal();
    install_fixture::LogCapture log(log::Level::kWarn);
    auto st = system_auth_verify_user("Unlock");
    if (c.expected) {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().kind(), *c.expected);
    } else {
      EXPECT_TRUE(st);
    }
    EXPECT_EQ(log.lines(), c.lines);
    EXPECT_EQ(journal() == std::vector<std::string>{"prompt 0 Unlock"}, c.prompted);
  }
}

TEST(SystemAuthErrorTest, DebugForms) {
  struct Case {
    SystemAuthError error;
    const char* debug;
  };
  const Case cases[] = {
      {SystemAuthError::enclave(EnclaveError::initialization(HelloError::already_prompted())),
       "Enclave(EnclaveInitalization(WindowsHelloAlreadyPrompted))"},
      {SystemAuthError::of(K::kFailedToPromptForAuthentication), "FailedToPromptForAuthentication"},
      {SystemAuthError::of(K::kFailedSystemAuthenticationChallenge),
       "FailedSystemAuthenticationChallenge"},
      {SystemAuthError::of(K::kUnlockKeyNotInEnclave), "UnlockKeyNotInEnclave"},
      {SystemAuthError::unlock_key_expired(UnlockKind::kPassword), "UnlockKeyExpired(Password)"},
      {SystemAuthError::unlock_key_expired(UnlockKind::kSso), "UnlockKeyExpired(SSO)"},
      {SystemAuthError::of(K::kBiometryUnavailable), "BiometryUnavailable"},
      {SystemAuthError::of(K::kBiometryChanged), "BiometryChanged"},
      {SystemAuthError::of(K::kBiometryAlreadyInProgress), "BiometryAlreadyInProgress"},
      {SystemAuthError::of(K::kBiometryLockout), "BiometryLockout"},
      {SystemAuthError::of(K::kUserCancel), "UserCancel"},
      {SystemAuthError::of(K::kUserFallBack), "UserFallBack"},
      {SystemAuthError::windows(platform::WindowsError::from_win32(5)),
       "Windows(Error Win32(0x00000005))"},
      {SystemAuthError::of(K::kUserVerificationInProgress), "UserVerificationInProgress"},
      {SystemAuthError::failed_to_generate_system_lock_key({"RngError"}),
       "FailedToGenerateSystemLockKey(RngError)"},
      {SystemAuthError::of(K::kUnsupported), "Unsupported"},
  };
  for (const Case& c : cases) EXPECT_EQ(debug_text(c.error), c.debug);
}

}  // namespace
}  // namespace qv::user_verification
