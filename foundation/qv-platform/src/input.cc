#include "input_internal.h"

#include <cstdlib>
#include <span>
#include <thread>

#include "qv/text.h"

namespace qv::platform {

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

KeyboardInput shift_down() { return {kVkShift, 0, 0, 0, 0}; }
KeyboardInput shift_up() { return {kVkShift, 0, kKeyEventKeyUp, 0, 0}; }

Status<WindowsError> send_input_events(std::vector<KeyboardInput> batch, InputMethod method,
                                       InputSend* report) {
  InputSend unused;
  InputSend& send = report != nullptr ? *report : unused;
  send = InputSend{method};
  const std::size_t n = batch.size();
  auto partial = [&](std::size_t sent) {
    send.partial = true;
    send.sent = sent;
    send.total = n;
  };
  if (method.kind == InputMethod::Kind::kStream) {
    const auto out = send_input(batch);
    if (out.inserted == n) return {};
    partial(out.inserted);
    return Err(out.last_error);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const auto out = send_input(std::span(&batch[i], 1));
    if (out.inserted == 0) {
      partial(i);
      return Err(out.last_error);
    }
    if (i + 1 < n) std::this_thread::sleep_for(std::chrono::milliseconds(method.delay_ms));
  }
  return {};
}

bool tap_shift_around_foreground(WindowHandle window, std::vector<InputSend>* sends) {
  auto send = [sends](std::vector<KeyboardInput> batch) {
    InputSend report;
    (void)send_input_events(std::move(batch), input_method_from_environment(), &report);
    if (sends != nullptr) sends->push_back(std::move(report));
  };
  send({shift_down()});
  const bool moved = set_foreground_window(window);
  send({shift_up()});
  send({shift_down(), shift_up()});
  if (!moved) return false;
  const auto fg = foreground_window();
  return fg > 0 && fg == window;
}

}  // namespace qv::platform
