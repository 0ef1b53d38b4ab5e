// File: qv/log/crash_report.h
//
// The bridge from log records to a crash and usage report client. It is
// guarded by a process-wide switch that starts off, and no program turns it on,
// so as delivered no record leaves the process. While the switch is on and
// QV_UNREDACT_LOGS is unset or exactly "none", every log call (at any level,
// before the level filter) hands its record to the client: warn and info as
// breadcrumbs, error as an event (tagged qv_always_send=true when the call
// asked for it), debug and trace not at all.
//
//   class MyClient : public qv::log::CrashReportClient { ... };
//   qv::log::set_crash_report_client(&my_client);  // default: a client that does nothing
//   qv::log::set_crash_reports_enabled(true);
#pragma once

#include <span>
#include <string_view>
#include <utility>

#include "qv/log/logger.h"

namespace qv::log {

using CrashTag = std::pair<std::string_view, std::string_view>;

class CrashReportClient {
 public:
  virtual ~CrashReportClient() = default;
  // Adds a breadcrumb made from the record to the calling thread's scope.
  virtual void add_breadcrumb(const Record& record) = 0;
  // Captures an event made from the record, with these tags, on the calling thread's scope.
  virtual void capture_event(const Record& record, std::span<const CrashTag> tags) = 0;
};

// The client that the bridge uses when none is installed: it does nothing.
CrashReportClient& noop_crash_report_client();

// Installs the client (nullptr: the no-op client). The client must outlive its use.
void set_crash_report_client(CrashReportClient* client);
void set_crash_reports_enabled(bool enabled);
bool crash_reports_enabled();

// Whether a setting value lets records go to crash reports: unset or "none".
bool setting_allows_crash_reports(std::optional<std::string_view> unredact_setting);

}  // namespace qv::log
