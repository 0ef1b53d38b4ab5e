#include "qv/platform/ui_control.h"

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "desktop_internal.h"

namespace qv::platform {

namespace {

constexpr int kUnregisterTries = 40;
constexpr auto kUnregisterPause = std::chrono::milliseconds(2);

struct Entry {
  std::optional<WindowClassRegistration> registration;
  std::int32_t users = 0;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, Entry, std::less<>> classes;
};

Registry& registry() {
  static Registry& r = *new Registry;  // controls may go while the process ends
  return r;
}

}  // namespace

void count_window_class_user(const std::string& name,
                             std::optional<WindowClassRegistration> registration) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  Entry& entry = r.classes[name];
  ++entry.users;
  if (!entry.registration) entry.registration = std::move(registration);
}

Status<WindowsError> release_window_class_user(std::string_view name) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.classes.find(name);
  if (it == r.classes.end()) return {};
  if (--it->second.users > 0) return {};
  const std::optional<WindowClassRegistration> registration = std::move(it->second.registration);
  r.classes.erase(it);
  if (!registration) return {};
  return unregister_window_class(registration->class_name, registration->instance);
}

std::int32_t window_class_users(std::string_view name) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.classes.find(name);
  return it == r.classes.end() ? 0 : it->second.users;
}

Status<WindowsError> unregister_window_class(std::u16string_view class_name,
                                             ModuleInstance instance) {
  const auto has_windows = WindowsError::from_win32(kErrorClassHasWindows);
  for (int i = 0; i < kUnregisterTries; ++i) {
    auto st = unregister_class(class_name, instance);
    if (st) return {};
    // Its last windows may be on their way out on their own threads.
    if (st.error() != has_windows) break;
    std::this_thread::sleep_for(kUnregisterPause);
  }
  return unregister_class(class_name, instance);
}

}  // namespace qv::platform
