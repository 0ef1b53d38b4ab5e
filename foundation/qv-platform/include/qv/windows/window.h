// File: qv/windows/window.h
//
// Window helpers: finding a window by class, the top-level windows of the
// desktop or of one process, raising a window to the foreground through a
// fixed ladder of strategies, and the monitor under the mouse pointer.
//
//   auto dialog = qv::windows::find_window_by_class(/*xaml=*/true, /*borrowed=*/true);
//   auto ours = qv::windows::process_windows(qv::platform::current_process_id());
//   bool raised = qv::windows::bring_window_to_foreground(w, qv::windows::kAllFocusStrategies)
//                     .focused;
//
// Stateless; any thread may call these at the same time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qv/platform/desktop.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"
#include "qv/windows/input.h"
#include "qv/windows/ui_control.h"

namespace qv::windows {

inline constexpr const char* kXamlDialogClass = "Credential Dialog Xaml Host";
inline constexpr const char* kDialogClass = "#32770";

// Strategies by position, tried in the order the caller lists them.
enum class FocusStrategy : std::uint8_t {
  kRestoreIfMinimized = 0,
  kBringToTop = 1,
  kShowAndFocus = 2,
  kAttachThreadInput = 3,
  kInputInjection = 4,
};
inline constexpr std::array<FocusStrategy, 5> kAllFocusStrategies = {
    FocusStrategy::kRestoreIfMinimized, FocusStrategy::kBringToTop, FocusStrategy::kShowAndFocus,
    FocusStrategy::kAttachThreadInput, FocusStrategy::kInputInjection};

// The Hello dialog class when `xaml`, else the standard dialog class.
std::optional<UiControl> find_window_by_class(bool xaml, bool borrowed);
// nullopt for a handle <= 0.
std::optional<UiControl> wrap_window(WindowHandle window, std::optional<std::uint64_t> companion,
                                     bool borrowed);

// In the order EnumWindows reports them.
Result<std::vector<WindowHandle>, platform::WindowsError> top_level_windows();
// The top-level windows owned by process `pid`, same order. A window whose
// owner cannot be read counts as owned by process 0 (its failure is added to
// `unreadable` when given).
Result<std::vector<WindowHandle>, platform::WindowsError> process_windows(
    std::uint32_t pid, std::vector<platform::WindowsError>* unreadable = nullptr);

// True when `window` is a valid handle equal to the foreground window.
bool is_foreground(WindowHandle window);

// How bring_window_to_foreground() went, for its caller's log.
struct FocusOutcome {
  bool focused = false;             // the window is (or was made) the foreground window
  bool already_foreground = false;  // no strategy was needed
  std::size_t attempts = 0;         // strategies tried, the one that worked included
  std::vector<InputSend> sends;     // the input the strategies sent, in order
};
FocusOutcome bring_window_to_foreground(WindowHandle window,
                                        std::span<const FocusStrategy> strategies);

struct MonitorInfo {
  std::string name;  // the device name without its trailing NULs and leading backslashes
  std::array<char16_t, 32> device{};
  platform::WindowRect monitor_rect;
  platform::WindowRect work_rect;
  std::uint32_t flags = 0;
};
Result<MonitorInfo, platform::WindowsError> monitor_at_cursor();

}  // namespace qv::windows
