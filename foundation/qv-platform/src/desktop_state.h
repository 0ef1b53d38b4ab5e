// Private: the emulated desktop of the POSIX back end, read from and written
// to desktop.tsv in the state directory; shared by the desktop calls and the
// emulated consent verifier (whose dialog is a window of this desktop).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qv/platform/desktop_emulation.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform::internal {

struct Desktop {
  std::vector<emulation::EmulatedWindow> windows;  // topmost first
  WindowHandle foreground = 0;
  ScreenPoint cursor;
  std::vector<emulation::EmulatedMonitor> monitors;
  emulation::ForegroundLock lock = emulation::ForegroundLock::kNone;
  std::optional<std::uint32_t> input_limit;
  std::uint32_t input_grant_pid = 0;  // the process that injected the last input
  std::vector<std::pair<std::uint32_t, std::uint32_t>> attached;  // thread input attachments
  std::vector<std::pair<std::string, WindowHandle>> failing;
  WindowHandle next_handle = 0x100;

  emulation::EmulatedWindow* find(WindowHandle h);
  const emulation::EmulatedWindow* find(WindowHandle h) const;
  bool fails(std::string_view call, WindowHandle h) const;
  void raise(WindowHandle h);
  // The monitors, or the default one when none was added.
  std::vector<emulation::EmulatedMonitor> effective_monitors() const;
};

Result<Desktop, WindowsError> read_desktop();
// Loads the desktop, lets `change` edit it and writes it back when it returns true.
Status<WindowsError> update_desktop(const std::function<bool(Desktop&)>& change);

// Appends one line to the journal; failures are dropped (the journal is for tests).
void journal_line(std::string line);

}  // namespace qv::platform::internal
