// The emulated desktop and consent verifier answer as the Windows calls do.
#include "desktop_internal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qv/desktop_fixture/desktop_fixture.h"
#include "qv/platform/consent_verifier.h"
#include "qv/platform/desktop_emulation.h"
#include "qv/testing/matchers.h"

namespace qv::platform {
namespace {

using ::qv::desktop_fixture::DesktopTest;
using ::qv::testing::ErrorIs;
using ::qv::testing::IsOk;
using ::qv::testing::IsOkAndHolds;
using ::testing::ElementsAre;
namespace emu = emulation;

class EmulatedDesktopTest : public DesktopTest {};

TEST_F(EmulatedDesktopTest, TheForegroundLockDecidesWhoMayTakeTheForeground) {
  const auto ours = our_window();
  const auto other = foreign_window();
  ASSERT_THAT(emu::set_foreground(other), IsOk());
  ASSERT_THAT(emu::set_foreground_lock(emu::ForegroundLock::kAttachedInput), IsOk());
  EXPECT_FALSE(set_foreground_window(ours));
  // Attached to the foreground window's thread: allowed.
  ASSERT_TRUE(attach_thread_input(current_thread_id(), desktop_fixture::kOtherProcess, true));
  EXPECT_TRUE(set_foreground_window(ours));
  ASSERT_TRUE(attach_thread_input(current_thread_id(), desktop_fixture::kOtherProcess, false));
  EXPECT_FALSE(attach_thread_input(current_thread_id(), desktop_fixture::kOtherProcess, false));
  // Injected input grants one change.
  ASSERT_THAT(emu::set_foreground_lock(emu::ForegroundLock::kInjectedInput), IsOk());
  const KeyboardInput shift{kVkShift};
  ASSERT_EQ(send_input(std::span(&shift, 1)).inserted, 1u);
  EXPECT_TRUE(set_foreground_window(other));
  EXPECT_FALSE(set_foreground_window(ours));
  EXPECT_EQ(foreground_window(), other);
  ASSERT_THAT(emu::set_foreground_lock(emu::ForegroundLock::kAll), IsOk());
  ASSERT_EQ(send_input(std::span(&shift, 1)).inserted, 1u);
  EXPECT_FALSE(set_foreground_window(ours));
}

TEST_F(EmulatedDesktopTest, ZOrderPositionAndClosing) {
  const auto a = our_window({0, 0, 100, 50});
  const auto b = foreign_window();
  EXPECT_THAT(top_level_windows(), IsOkAndHolds(ElementsAre(a, b)));
  EXPECT_TRUE(set_window_pos(b, kHwndTop, 0, 0, 0, 0, swp::kNoSize | swp::kNoMove));
  EXPECT_THAT(top_level_windows(), IsOkAndHolds(ElementsAre(b, a)));
  EXPECT_TRUE(set_window_pos(a, kHwndTop, 7, 8, 0, 0, swp::kNoSize | swp::kNoZOrder));
  EXPECT_THAT(window_rect(a), IsOkAndHolds(WindowRect{7, 8, 107, 58}));
  EXPECT_THAT(top_level_windows(), IsOkAndHolds(ElementsAre(b, a)));
  // Closing the foreground window activates the next shown one.
  ASSERT_THAT(emu::set_foreground(b), IsOk());
  ASSERT_THAT(emu::remove_window(b), IsOk());
  EXPECT_EQ(foreground_window(), a);
  EXPECT_THAT(get_window_thread_process_id(b),
              ErrorIs(WindowsError::from_win32(kErrorInvalidWindowHandle)));
  EXPECT_FALSE(set_window_pos(b, kHwndTop, 0, 0, 0, 0, 0));
}

TEST_F(EmulatedDesktopTest, AConsentOperationTakesOneHandlerAndItsResultsOnlyWhenDone) {
  emu::EmulatedVerifier v;
  v.result = 0;
  v.delay_ms = std::nullopt;
  ASSERT_THAT(emu::set_verifier(v), IsOk());
  auto op = consent_request_verification("m");
  ASSERT_TRUE(op);
  EXPECT_THAT(op->status(), IsOkAndHolds(AsyncStatus::kStarted));
  EXPECT_THAT(op->get_results(), ErrorIs(WindowsError::from_hresult(hresult::kIllegalMethodCall)));
  // The pending prompt keeps the verifier busy.
  auto busy = consent_check_availability();
  ASSERT_TRUE(busy);
  EXPECT_THAT(busy->get_results(),
              IsOkAndHolds(static_cast<std::uint32_t>(ConsentAvailability::kDeviceBusy)));
  int calls = 0;
  ASSERT_THAT(op->set_completed([&] { ++calls; }), IsOk());
  EXPECT_THAT(op->set_completed([&] { ++calls; }),
              ErrorIs(WindowsError::from_hresult(hresult::kIllegalDelegateAssignment)));
  op->cancel();
  op->cancel();
  EXPECT_EQ(calls, 1);
  EXPECT_THAT(op->status(), IsOkAndHolds(AsyncStatus::kCanceled));
  EXPECT_THAT(op->get_results(), ErrorIs(WindowsError::from_hresult(hresult::kCanceled)));
  EXPECT_EQ(find_window(emu::kHelloDialogClass), 0);
  // A handler set after the end runs at once.
  auto done = consent_check_availability();
  ASSERT_TRUE(done);
  ASSERT_THAT(done->set_completed([&] { ++calls; }), IsOk());
  EXPECT_EQ(calls, 2);
  // A window-aware request needs a window.
  EXPECT_THAT(consent_request_verification_for_window(0x7777, "m"),
              ErrorIs(WindowsError::from_hresult(hresult::kInvalidWindowHandle)));
}

}  // namespace
}  // namespace qv::platform
