#include "qv/windows/input.h"

#include <cstdlib>
#include <span>
#include <thread>

#include "qv/log/log.h"
#include "qv/text.h"

namespace qv::windows {

namespace {

void log_partial(std::size_t inserted, std::size_t total) {
  const double percent = 100.0 * static_cast<double>(inserted) / static_cast<double>(total);
  QV_LOG_WARN("could not send all input events: {:.1f}% sent successfully", percent);
}

}  // namespace

std::string InputMethod::text() const {
  if (kind == Kind::kStream) return "Stream";
  return "Delay(" + std::to_string(delay_ms) + ")";
}

InputMethod input_method_from_environment() {
  const char* raw = std::getenv("QV_CLASSIC_INPUT");
  std::string_view value = "0";
  if (raw != nullptr && is_valid_utf8(raw)) value = raw;
  return value == "1" ? InputMethod::stream() : InputMethod::delay(5);
}

platform::KeyboardInput shift_down() { return {platform::kVkShift, 0, 0, 0, 0}; }
platform::KeyboardInput shift_up() {
  return {platform::kVkShift, 0, platform::kKeyEventKeyUp, 0, 0};
}

Status<platform::WindowsError> send_input_events(std::vector<platform::KeyboardInput> batch,
                                                 InputMethod method) {
  QV_LOG_DEBUG("sending input using method {}", method.text());
  const std::size_t n = batch.size();
  if (method.kind == InputMethod::Kind::kStream) {
    const auto out = platform::send_input(batch);
    if (out.inserted == n) return {};
    log_partial(out.inserted, n);
    return Err(out.last_error);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const auto out = platform::send_input(std::span(&batch[i], 1));
    if (out.inserted == 0) {
      log_partial(i, n);
      return Err(out.last_error);
    }
    if (i + 1 < n) std::this_thread::sleep_for(std::chrono::milliseconds(method.delay_ms));
  }
  return {};
}

bool tap_shift_around_foreground(platform::WindowHandle window) {
  (void)send_input_events({shift_down()}, input_method_from_environment());
  const bool moved = platform::set_foreground_window(window);
  (void)send_input_events({shift_up()}, input_method_from_environment());
  (void)send_input_events({shift_down(), shift_up()}, input_method_from_environment());
  if (!moved) return false;
  const auto fg = platform::get_foreground_window();
  return fg > 0 && fg == window;
}

}  // namespace qv::windows
