// The Windows Hello prompt on the Win32 back end, under wine, whose runtime
// has no consent verifier: the prompt ends at once with the runtime's answer.
#include <windows.h>

#include <gtest/gtest.h>

#include "qv/user_verification/windows_hello.h"

namespace qv::user_verification {
namespace {

TEST(WindowsHelloWinTest, WithoutTheVerifierThePromptEndsWithTheRuntimesFailure) {
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr)
    GTEST_SKIP() << "the system has the verifier; its prompt needs a user";
  for (const char* message : {"Unlock Quorvane", ""}) {
    SCOPED_TRACE(message);
    auto r = request_user_consent_verification(message);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), HelloError::Kind::kError);
    ASSERT_TRUE(r.error().windows_error());
    EXPECT_EQ(*r.error().windows_error(),
              platform::WindowsError::from_hresult(platform::hresult::kClassNotRegistered));
  }
  // The probe failed, so the fallback road ran; it started no watcher.
  EXPECT_FALSE(window_aware_api_available());
  wait_for_hello_watchers();
}

}  // namespace
}  // namespace qv::user_verification
