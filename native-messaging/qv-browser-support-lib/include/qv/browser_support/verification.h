// File: qv/browser_support/verification.h
//
// Whether the host was started by a genuine browser for one of the maker's
// extensions: the command line must carry an allowed extension origin, and
// the browser process (the parent, or for a Chromium origin behind the trusted
// command interpreter, the grand-parent) must be signed by a trusted browser
// publisher or be a custom browser the user configured.
//
//   set_process_arguments({"chrome-extension://.../"});
//   auto kind = check_extension_origin();                       // OriginKind or HostError
//   auto parent = open_parent_process(platform::ProcessHandle::current());
//   auto ok = verify_browser(**parent, table);                   // Status<HostError>
//
// All calls are synchronous and hold handles, file locks and certificates
// only while they run.
#pragma once

#include <source_location>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qv/browser_support/custom_browsers.h"
#include "qv/browser_support/errors.h"
#include "qv/result.h"
#include "qv/platform/process.h"

namespace qv::browser_support {

enum class OriginKind { kChromium, kFirefox };

struct AllowedOrigin {
  OriginKind kind;
  std::string_view text;
};

// The maker's extensions: six Chromium origins, then three Firefox add-on ids.
std::span<const AllowedOrigin> builtin_origins();
// The origins this process accepts: the built-in table; in test builds also
// the origins the test machine's state adds.
std::vector<AllowedOrigin> allowed_origins();

// The browser's arguments, without the program's path, as raw bytes. The
// program sets them once at start.
void set_process_arguments(std::vector<std::string> args);
const std::vector<std::string>& process_arguments();

// The first argument equal to an allowed origin decides; arguments that are
// not valid Unicode text match nothing.
Result<OriginKind, HostError> check_extension_origin(std::span<const std::string> args,
                                                     std::span<const AllowedOrigin> table);
Result<OriginKind, HostError> check_extension_origin();

// The publishers whose signature makes a browser trusted.
std::span<const std::string_view> trusted_publishers();

// The place of the parent check (open_parent_process) in browser
// verification, which a record of wrap_error_with_backtrace_small names.
std::source_location parent_check_location();

// The parent of `process`; nullopt when the process list has none.
Result<std::optional<platform::ProcessHandle>, platform::WindowsError> open_parent_process(
    const platform::ProcessHandle& process);

// Succeeds when `process` is the system's command interpreter owned by the
// system installer account.
Status<HostError> verify_cmd_parent(const platform::ProcessHandle& process);

// Trusted publisher, or a custom browser from `table`.
Status<HostError> verify_browser(const platform::ProcessHandle& process,
                                 const CustomBrowserTable& table);

// The custom-browser check of the executable at `path`.
Result<bool, HostError> get_browser_info(std::string_view path, const CustomBrowserTable& table);

// The file stem of a path for the log ("Unknown Browser" without one).
std::string browser_name_of(std::string_view path);

}  // namespace qv::browser_support
