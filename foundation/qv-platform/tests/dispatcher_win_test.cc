// Message dispatchers, owning controls and the window-class registry against
// the system's own window manager, run under wine. The windows are
// message-only windows: they need no display, and their messages, classes
// and destruction behave as a visible window's do.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desktop_internal.h"
#include "qv/platform/ui_control.h"
#include "qv/testing/matchers.h"

namespace qv::platform {
namespace {

using ::qv::testing::IsOk;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr wchar_t kLoopClass[] = L"QvDispatcherLoop";
const auto kGone = platform::WindowsError::from_hresult(kDispatcherGoneHresult);

platform::ModuleInstance this_module() {
  return static_cast<platform::ModuleInstance>(
      reinterpret_cast<std::intptr_t>(GetModuleHandleW(nullptr)));
}
HWND hwnd(platform::WindowHandle w) {
  return reinterpret_cast<HWND>(static_cast<std::intptr_t>(w));
}
platform::WindowHandle handle_of(HWND w) {
  return static_cast<platform::WindowHandle>(reinterpret_cast<std::intptr_t>(w));
}

// What reached the loop of the current thread, in order.
thread_local std::vector<std::string>* t_seen = nullptr;

std::string seen_message(const char* where, UINT message, WPARAM wparam, LPARAM lparam) {
  return std::string(where) + " " + std::to_string(message) + " " +
         std::to_string(static_cast<std::int64_t>(wparam)) + " " +
         std::to_string(static_cast<std::int64_t>(lparam));
}

LRESULT CALLBACK record_window_message(HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CLOSE) t_seen->push_back("close");
  if (message >= WM_APP && message <= 0xBFFF)
    t_seen->push_back(seen_message("window", message, wparam, lparam));
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(w, message, wparam, lparam);
}

LRESULT CALLBACK pass_on(int code, WPARAM wparam, LPARAM lparam) {
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

bool register_loop_class() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = record_window_message;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kLoopClass;
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// A dispatcher's message loop on a thread of its own: with a window of
// kLoopClass or only the thread's queue, and with or without a hook. It
// ends when GetMessageW returns 0; join() waits for that.
class Loop {
 public:
  struct Options {
    bool window = true;
    bool hook = false;
  };

  explicit Loop(Options options) : state(std::make_shared<DispatcherState>()) {
    std::promise<DWORD> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, options, ready = std::move(ready)]() mutable {
      t_seen = &seen_;
      MSG msg;
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue
      if (options.window) {
        state->window = handle_of(CreateWindowExW(0, kLoopClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                                  nullptr, GetModuleHandleW(nullptr), nullptr));
      }
      if (options.hook) {
        state->hook = static_cast<platform::HookHandle>(reinterpret_cast<std::intptr_t>(
            SetWindowsHookExW(WH_GETMESSAGE, pass_on, nullptr, GetCurrentThreadId())));
      }
      ready.set_value(GetCurrentThreadId());
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == nullptr) {
          seen_.push_back(seen_message("thread", msg.message, msg.wParam, msg.lParam));
        } else {
          DispatchMessageW(&msg);
        }
      }
      seen_.push_back("quit");
    });
    thread_id = started.get();
    window = state->window;
    hook = state->hook;
  }
  ~Loop() { join(); }
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  // What reached the loop, once it has ended.
  const std::vector<std::string>& join() {
    if (thread_.joinable()) thread_.join();
    return seen_;
  }

  std::shared_ptr<DispatcherState> state;
  DWORD thread_id = 0;
  platform::WindowHandle window = 0;
  platform::HookHandle hook = 0;

 private:
  std::vector<std::string> seen_;
  std::thread thread_;
};

class DispatcherWinTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(register_loop_class()) << GetLastError(); }
};

TEST_F(DispatcherWinTest, PostsReachTheWindowOrElseTheThread) {
  Loop with_window({});
  Loop thread_only({.window = false});
  ASSERT_NE(with_window.window, 0);
  {
    auto d1 = std::make_shared<MessageDispatcher>(with_window.state, false, with_window.thread_id);
    auto d2 = std::make_shared<MessageDispatcher>(thread_only.state, false, thread_only.thread_id);
    EXPECT_THAT(post_dispatcher_message(*d1, WM_APP + 1, 5, -6), IsOk());
    EXPECT_THAT(post_dispatcher_message(*d2, WM_APP + 2), IsOk());
  }  // the releases end both loops
  EXPECT_THAT(with_window.join(),
              ElementsAre(seen_message("window", WM_APP + 1, 5, -6), "close", "quit"));
  EXPECT_THAT(thread_only.join(), ElementsAre(seen_message("thread", WM_APP + 2, 0, 0), "quit"));
}

TEST_F(DispatcherWinTest, PostsFailAsTheSystemSaysOnceTheTargetIsGone) {
  // A thread that has ended: PostThreadMessageW's own error comes back.
  Loop ended({.window = false});
  PostThreadMessageW(ended.thread_id, WM_QUIT, 0, 0);
  ended.join();
  auto state = std::make_shared<DispatcherState>();
  MessageDispatcher d(state, false, ended.thread_id);
  auto st = post_dispatcher_message(d, WM_APP);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().kind, platform::WindowsErrorKind::kWin32);
  EXPECT_NE(st.error().code, 0u);
  state->alive = false;
  auto dead = post_dispatcher_message(d, WM_APP);
  ASSERT_FALSE(dead);
  EXPECT_EQ(dead.error(), kGone);
}

TEST_F(DispatcherWinTest, TheLastReferenceEndsTheLoopThenDestroysAndUnhooks) {
  struct Case {
    const char* name;
    bool window;
    bool quit_on_close;
    std::vector<std::string> seen;
  };
  const Case cases[] = {
      // DefWindowProcW destroys the window on WM_CLOSE; WM_DESTROY quits.
      {"window: closed", true, false, {"close", "quit"}},
      {"window that quits on close", true, true, {"quit"}},
      {"no window: the thread quits", false, false, {"quit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loop loop({.window = c.window, .hook = true});
    ASSERT_NE(loop.hook, 0);
    auto d = std::make_shared<MessageDispatcher>(loop.state, c.quit_on_close, loop.thread_id);
    auto second = d;
    d.reset();
    EXPECT_TRUE(loop.state->alive);  // another reference is left
    second.reset();
    EXPECT_FALSE(loop.state->alive);
    EXPECT_EQ(loop.state->window, 0);
    EXPECT_EQ(loop.state->hook, 0);
    EXPECT_EQ(loop.join(), c.seen);
    // Unhooked already: a second try finds no such hook.
    EXPECT_FALSE(
        UnhookWindowsHookEx(reinterpret_cast<HHOOK>(static_cast<std::intptr_t>(loop.hook))));
    if (c.window) {
      EXPECT_FALSE(IsWindow(hwnd(loop.window)));
    }
  }
}

TEST_F(DispatcherWinTest, AnEndedDispatcherIsSentNothing) {
  Loop loop({});
  auto own = std::make_shared<MessageDispatcher>(loop.state, false, loop.thread_id);
  {
    UiControl control(loop.window, std::nullopt, true, own);
    loop.state->alive = false;
    auto dead = send_notify_message(control, WM_APP + 3);
    ASSERT_FALSE(dead);
    EXPECT_EQ(dead.error(), kGone);
    own.reset();
  }  // neither the borrowed control nor the ended dispatcher sends anything
  PostThreadMessageW(loop.thread_id, WM_QUIT, 0, 0);
  EXPECT_THAT(loop.join(), ElementsAre("quit"));
}

TEST_F(DispatcherWinTest, AnOwnedControlClosesThroughItsDispatcher) {
  Loop loop({});
  {
    UiControl control(loop.window, std::nullopt, false,
                      std::make_shared<MessageDispatcher>(loop.state, false, loop.thread_id));
    EXPECT_THAT(send_notify_message(control, WM_APP + 4, 1, 2), IsOk());
  }
  // The application's close message (its window's class is not a dialog's),
  // then the dispatcher's own close.
  EXPECT_THAT(loop.join(), ElementsAre(seen_message("window", WM_APP + 4, 1, 2),
                                       seen_message("window", 0x8000, 0, 0), "close", "quit"));
}

bool class_registered(const wchar_t* name) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  return GetClassInfoExW(GetModuleHandleW(nullptr), name, &wc) != 0;
}

TEST_F(DispatcherWinTest, TheLastControlOfARegisteredClassUnregistersIt) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"QvCountedClass";
  ASSERT_NE(RegisterClassExW(&wc), 0) << GetLastError();
  count_window_class_user("QvCountedClass",
                          WindowClassRegistration{u"QvCountedClass", this_module()});
  count_window_class_user("QvCountedClass", std::nullopt);
  {
    UiControl first(0, std::nullopt, true, nullptr, "QvCountedClass");
    { UiControl second(0, std::nullopt, true, nullptr, "QvCountedClass"); }
    EXPECT_EQ(window_class_users("QvCountedClass"), 1);
    EXPECT_TRUE(class_registered(L"QvCountedClass"));
  }
  EXPECT_EQ(window_class_users("QvCountedClass"), 0);
  EXPECT_FALSE(class_registered(L"QvCountedClass"));
}

TEST_F(DispatcherWinTest, AClassWithWindowsStaysRegisteredUntilTheyGo) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"QvBusyClass";
  ASSERT_NE(RegisterClassExW(&wc), 0) << GetLastError();
  HWND w = CreateWindowExW(0, L"QvBusyClass", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(w, nullptr) << GetLastError();
  // The very code the retries wait on.
  auto busy = platform::unregister_class(u"QvBusyClass", this_module());
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(), platform::WindowsError::from_win32(platform::kErrorClassHasWindows));
  EXPECT_EQ(unregister_window_class(u"QvBusyClass", this_module()).error(),
            busy.error());  // gives up
  EXPECT_TRUE(class_registered(L"QvBusyClass"));
  ASSERT_TRUE(DestroyWindow(w));
  EXPECT_TRUE(unregister_window_class(u"QvBusyClass", this_module()));
  EXPECT_FALSE(class_registered(L"QvBusyClass"));
  auto gone = platform::unregister_class(u"QvBusyClass", this_module());
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), platform::WindowsError::from_win32(platform::kErrorClassDoesNotExist));
}

}  // namespace
}  // namespace qv::platform
