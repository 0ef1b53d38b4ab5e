#include "qv/windows/error_reporting.h"

#include <charconv>

#include "qv/platform/machine.h"

namespace qv::windows {
namespace {

constexpr std::string_view kResultName = "wer.add_excluded_result";
std::string exclusion_name(std::string_view path) { return "wer.excluded." + std::string(path); }

}  // namespace

std::uint32_t wer_add_excluded_application(std::string_view path, bool all_users) {
  auto injected = platform::system_value(kResultName);
  if (!injected) return injected.error().hresult();
  if (*injected && !(*injected)->empty()) {
    std::uint32_t hr = 0;
    const std::string& text = **injected;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), hr, 16);
    if (ec == std::errc() && end == text.data() + text.size() && hr != 0) return hr;
  }
  auto stored = platform::set_system_value(exclusion_name(path), all_users ? "all" : "user");
  if (!stored) return stored.error().hresult();
  return 0;
}

void set_wer_add_excluded_result(std::uint32_t hresult) {
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, hresult, 16);
  (void)ec;
  (void)platform::set_system_value(kResultName, hresult == 0 ? "" : std::string(buf, end));
}

std::optional<std::string> wer_exclusion(std::string_view path) {
  auto v = platform::system_value(exclusion_name(path));
  if (!v || !*v) return std::nullopt;
  return **v;
}

}  // namespace qv::windows
