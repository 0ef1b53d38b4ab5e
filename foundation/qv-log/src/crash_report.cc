/*
 * Passes log records to the crash report client installed for the process, or to one that does
 * nothing while none is installed. Warnings and information become breadcrumbs, errors become
 * events, and more verbose levels are dropped. Forwarding itself checks neither the enabled flag
 * nor the redaction setting, so both must be asked before it.
 */
#include "qv/log/crash_report.h"

#include <atomic>

#include "internal.h"
#include "qv/log/redact.h"

namespace qv::log {

namespace {

class NoopClient final : public CrashReportClient {
 public:
  void add_breadcrumb(const Record&) override {}
  void capture_event(const Record&, std::span<const CrashTag>) override {}
};

std::atomic<CrashReportClient*> g_client{nullptr};

}  // namespace

CrashReportClient& noop_crash_report_client() {
  static NoopClient client;
  return client;
}

// The client is not owned: it must outlive any forwarding that may still use it. Null brings back
// the client that does nothing.
void set_crash_report_client(CrashReportClient* client) { g_client.store(client); }

void set_crash_reports_enabled(bool enabled) { detail::g_crash_reports_enabled.store(enabled); }

bool crash_reports_enabled() {
  return detail::g_crash_reports_enabled.load(std::memory_order_relaxed);
}

// Unredacted records can carry user data, so a setting of "json" gives false; only an absent
// setting or exactly "none" gives true.
bool setting_allows_crash_reports(std::optional<std::string_view> unredact_setting) {
  return !unredact_setting || *unredact_setting == "none";
}

namespace detail {

bool crash_forwarding_allowed() {
  const auto& setting = UnredactSetting::process().value();
  return setting_allows_crash_reports(setting ? std::optional<std::string_view>(*setting)
                                              : std::nullopt);
}

void forward_log_to_crash_reporter(const Record& record, bool always_send) {
  CrashReportClient* client = g_client.load();
  if (client == nullptr) client = &noop_crash_report_client();
  switch (record.level) {
    case Level::kWarn:
    case Level::kInfo:
      client->add_breadcrumb(record);
      break;
    case Level::kError: {
      static constexpr CrashTag kAlwaysSend[] = {{"qv_always_send", "true"}};
      client->capture_event(record, always_send ? std::span<const CrashTag>(kAlwaysSend)
                                                : std::span<const CrashTag>());
      break;
    }
    case Level::kDebug:
    case Level::kTrace:
    case Level::kOff:
      break;
  }
}

}  // namespace detail

}  // namespace qv::log
