// File: qv/browser_support/browser_task.h
//
// The browser message task: the only reader of standard input. It answers
// user verification and partner-browser authorization itself, each followed
// by the end of the process with exit code 0, and passes every other message
// unchanged into the request channel. End of input, or a frame that cannot be
// read, ends the task and closes the channel.
//
//   std::thread([reader = std::move(reader), sender = std::move(sender)]() mutable {
//     qv::browser_support::browser_message_handler(std::move(reader), std::move(sender),
//                                                  qv::browser_support::BrowserTaskEnv::standard());
//   }).detach();
//
// Threading: runs on a thread of its own and blocks on standard input, and in
// the local answers (Windows Hello, the partner-browser service). Sending
// into the channel waits while the relay has kRequestsInFlight requests
// unhandled, so that no more of the browser's frames are taken than the
// relay can take; while it waits (or a local answer holds the thread), the
// input is read ahead a little further, so that the relay learns at once when
// the browser has closed it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "qv/browser_support/answers.h"
#include "qv/browser_support/relay.h"
#include "qv/browser_support/stdio.h"
#include "qv/browser_support/user_presence.h"
#include "qv/ipc/framed_transport.h"
#include "qv/nm/decode.h"

namespace qv::browser_support {

using BrowserReader = ipc::FramedTransport<BlockingStream, nm::BrowserCodec>;

// How far standard input is read ahead of the frames taken: past what a
// browser's pipe can hold (at most 1 MiB for an unprivileged process on
// Linux), so that once the browser has closed it, its end is always seen,
// however far the relay holds the frames back.
inline constexpr std::size_t kInputReadAhead = std::size_t{2} << 20;

// The reader of the process's standard input (8 KiB buffer, 64 MiB frame
// cap), read ahead by kInputReadAhead while its reader is held back;
// `on_input_end` is called, from the thread that reads the end, once the
// input has ended, before its last frames are read.
BrowserReader standard_input_reader(std::function<void()> on_input_end = {});

struct PartnerLimits {
  std::chrono::milliseconds send{60'000};
  std::chrono::milliseconds reply{60'000};
};

struct BrowserTaskEnv {
  std::function<PresenceOutcome(const std::string&, const std::string&)> verify_user_presence;
  std::function<BrowserWriter()> make_writer;  // a new local answer writer
  std::function<void(int)> exit;               // ends the process; must not return in a program
  PartnerLimits partner_limits;

  static BrowserTaskEnv standard();
};

void browser_message_handler(BrowserReader reader, RequestSender sender, const BrowserTaskEnv& env);

// The answer to one user-verification request, as written to the browser.
enum class UserVerificationAnswer {
  kOk,
  kUserCanceled,
  kBiometryUnavailable,
  kVerificationFailure
};
std::string user_verification_response_json(std::uint64_t callback_id,
                                            UserVerificationAnswer answer);
// The outcome by the settings and the platform's check.
UserVerificationAnswer decide_user_verification(const nm::NmUserVerificationRequest& request,
                                                const BrowserTaskEnv& env);

// The message to the partner-browser service.
std::string browser_by_id_json(std::string_view signer_name, std::string_view path);

struct PartnerBrowserInfo {
  std::string signer_name;
  std::string path;
};
// The browser process's signer and path, found as connection set-up finds the browser.
std::optional<PartnerBrowserInfo> partner_browser_info();

// Asks the partner-browser service to authorize the browser; true on any reply frame.
bool authorize_partner_browser(const PartnerBrowserInfo& info, const PartnerLimits& limits);

// Answers one NmAuthorizePartnerBrowser request and ends the process.
void handle_partner_authorization(std::uint64_t callback_id, const BrowserTaskEnv& env);

}  // namespace qv::browser_support
