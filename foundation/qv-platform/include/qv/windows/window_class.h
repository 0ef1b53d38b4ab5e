// File: qv/windows/window_class.h
//
// The process's registry of window classes that owning controls use: per
// class name, how many live controls use it and, when this process
// registered it, the registration. The last control of a class to go
// unregisters it (a class that still has windows is retried, 40 times 2 ms
// apart, then once more).
//
//   qv::windows::count_window_class_user("QvOverlay", {{u"QvOverlay", instance}});
//   qv::windows::UiControl control(hwnd, std::nullopt, false, nullptr, "QvOverlay");
//   // ...dropping the last such control unregisters "QvOverlay"
//
// One mutex guards it, held across the look-up, the count and the
// unregistration; any thread may use it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qv/platform/desktop.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::windows {

struct WindowClassRegistration {
  std::u16string class_name;
  platform::ModuleInstance instance = 0;
};

// One more control uses class `name`. A registration given here is kept with
// the entry when it has none yet.
void count_window_class_user(const std::string& name,
                             std::optional<WindowClassRegistration> registration);
// One control of class `name` fewer (the release of a control that counts
// itself); at 0 the entry goes and its registration is undone (its failure
// returned). An unknown name is ignored.
Status<platform::WindowsError> release_window_class_user(std::string_view name);
// The live controls counted for `name`; 0 when it has no entry.
std::int32_t window_class_users(std::string_view name);

// UnregisterClassW, retried while the class still has windows (40 tries
// 2 ms apart), then one last try whose failure is returned.
Status<platform::WindowsError> unregister_window_class(std::u16string_view class_name,
                                                       platform::ModuleInstance instance);

}  // namespace qv::windows
