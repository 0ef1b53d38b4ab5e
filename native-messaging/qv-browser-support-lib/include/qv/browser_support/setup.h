// File: qv/browser_support/setup.h
//
// Connection set-up: decides whether the process that started the host is a
// browser the host may serve, and creates the writer the relay answers
// through.
//
//   auto setup = qv::browser_support::set_up_browser_connection(env);
//   if (!setup) { report(setup.error()); exit(1); }
//   if (!setup->writer) exit(0);   // the browser went away while set-up waited
//   run_sls_communication(*setup->writer, ...);
//
// A refused browser is told why with a BrowserVerificationFailed notification.
// A validly signed browser of an untrusted publisher makes set-up wait for a
// partner-browser authorization (answered by the browser message task, which
// ends the process); the wait also ends when that task ends.
#pragma once

#include <functional>
#include <optional>

#include "qv/browser_support/answers.h"
#include "qv/browser_support/custom_browsers.h"
#include "qv/browser_support/errors.h"
#include "qv/result.h"

namespace qv::browser_support {

struct SetupEnv {
  std::function<BrowserWriter()> make_writer;
  // Blocks until the browser message task has ended.
  std::function<void()> wait_for_browser_task_end;
};

struct SetupResult {
  std::optional<BrowserWriter> writer;  // none: the browser message task ended during the wait
  CallbackContext context;
};

// The table from the settings' "browsers.other-trusted-apps"; empty on any problem.
CustomBrowserTable custom_browser_table();

Result<SetupResult, HostError> set_up_browser_connection(const SetupEnv& env);

}  // namespace qv::browser_support
