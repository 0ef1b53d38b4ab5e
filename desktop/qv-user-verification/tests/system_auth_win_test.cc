// Windows Hello on a system without the consent verifier (wine): the prompt
// fails as a Windows failure and never counts as a verification.
#include <gtest/gtest.h>

#include "qv/user_verification/system_auth.h"

namespace qv::user_verification {
namespace {

TEST(SystemAuthWin, NoVerifierMeansNoVerification) {
  std::stop_source stop;
  auto st = system_auth_verify_user("Unlock Quorvane", stop.get_token());
  ASSERT_FALSE(st);
  // The availability query fails, so the challenge counts as failed.
  EXPECT_EQ(st.error().kind(), SystemAuthError::Kind::kFailedSystemAuthenticationChallenge)
      << debug_text(st.error());
}

}  // namespace
}  // namespace qv::user_verification
