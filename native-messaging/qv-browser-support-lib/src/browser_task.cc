/*
 * Reads the browser's messages from standard input and passes them to the relay through a
 * RequestSender until the input ends or the relay is gone. Two kinds of request never reach the
 * relay: user verification and partner-browser authorization are answered here on the reading
 * thread, after which env.exit ends the process. On both paths a failed check still produces an
 * answer for the browser rather than silence. BrowserTaskEnv holds the replaceable parts, such as
 * the presence prompt, the writer and the exit.
 */
#include "qv/browser_support/browser_task.h"

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include <utility>

#include "qv/browser_support/app_pipe.h"
#include "qv/browser_support/settings.h"
#include "qv/browser_support/verification.h"
#include "qv/encoding/encoding.h"
#include "qv/ipc/length_delimited.h"
#include "qv/json/writer.h"
#include "qv/log/log.h"
#include "qv/platform/code_signing.h"
#include "qv/text.h"

namespace qv::browser_support {

// The read-ahead stream is the innermost layer and takes on_input_end; browser_message_handler
// reaches that same layer through reader.stream().stream() to tell it when the reader is held.
BrowserReader standard_input_reader(std::function<void()> on_input_end) {
  return BrowserReader(
      BlockingStream(read_ahead(standard_input(), kInputReadAhead, std::move(on_input_end))),
      nm::BrowserCodec());
}

BrowserTaskEnv BrowserTaskEnv::standard() {
  BrowserTaskEnv env;
  env.verify_user_presence = ::qv::browser_support::verify_user_presence;
  env.make_writer = BrowserWriter::for_stdout;
  env.exit = [](int code) { exit_process(code); };
  return env;
}

// --- User verification ----------------------------------------------------------

std::string user_verification_response_json(std::uint64_t callback_id,
                                            UserVerificationAnswer answer) {
  // For callback 7 and kUserCanceled the text is
  // {"type":"BrowserSupport","content":{"callbackId":7,"response":{"type":"UserCanceled"},"browser_state":{"type":"Unknown"}}}.
  std::string out;
  out.reserve(128);
  json::Writer w(out);
  w.begin_object();
  w.key("type");
  w.string("BrowserSupport");
  w.key("content");
  w.begin_object();
  w.key("callbackId");
  w.u64(callback_id);
  w.key("response");
  w.begin_object();
  w.key("type");
  switch (answer) {
    case UserVerificationAnswer::kOk:
      w.string("Ok");
      break;
    case UserVerificationAnswer::kUserCanceled:
      w.string("UserCanceled");
      break;
    // This case and kVerificationFailure share the type UVFailure; only the nested content tells
    // them apart.
    case UserVerificationAnswer::kBiometryUnavailable:
      w.string("UVFailure");
      w.key("content");
      w.string("BiometryUnavailable");
      break;
    case UserVerificationAnswer::kVerificationFailure:
      w.string("UVFailure");
      w.key("content");
      w.string("VerificationFailure");
      break;
  }
  // Ends response here, so that browser_state becomes its sibling inside the outer content.
  w.end_object();
  w.key("browser_state");
  w.begin_object();
  w.key("type");
  w.string("Unknown");
  w.end_object();
  w.end_object();
  w.end_object();
  return out;
}

UserVerificationAnswer decide_user_verification(const nm::NmUserVerificationRequest& request,
                                                const BrowserTaskEnv& env) {
  // Both preconditions come before the prompt: without a data directory, or with authenticated
  // unlock off in the settings, the user is never asked and the answer is kBiometryUnavailable.
  auto dir = app_data_dir();
  if (!dir) return UserVerificationAnswer::kBiometryUnavailable;
  if (!authenticated_unlock_enabled(read_minimal_settings(*dir)))
    return UserVerificationAnswer::kBiometryUnavailable;
  switch (env.verify_user_presence(request.prompt_text, request.cancel_text)) {
    case PresenceOutcome::kVerified:
      return UserVerificationAnswer::kOk;
    case PresenceOutcome::kCanceled:
      return UserVerificationAnswer::kUserCanceled;
    case PresenceOutcome::kFailed:
      return UserVerificationAnswer::kVerificationFailure;
  }
  // Reached only by an outcome outside the cases above, which counts as a failed verification.
  return UserVerificationAnswer::kVerificationFailure;
}

namespace {

void handle_user_verification(std::uint64_t callback_id,
                              const nm::NmUserVerificationRequest& request,
                              const BrowserTaskEnv& env) {
  QV_LOG_INFO("handling user verification");
  BrowserWriter writer = env.make_writer();
  const auto answer = decide_user_verification(request, env);
  // A failed write is only logged: there is no other channel to the browser, and the process ends
  // with code 0 either way.
  if (auto st = writer.write_frame(user_verification_response_json(callback_id, answer)); !st)
    QV_LOG_ERROR("failed to send user verification response: {}", codec_error_text(st.error()));
  env.exit(0);
}

}  // namespace

// --- Partner-browser authorization ------------------------------------------------

std::string browser_by_id_json(std::string_view signer_name, std::string_view path) {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("type");
  w.string("BrowserById");
  w.key("content");
  w.begin_object();
  w.key("identifier");
  w.begin_array();
  // The name travels as an array of byte values, so "AB" becomes [65,66]. Reading it as unsigned
  // char matters above 127: byte 0xC3 gives 195, where a signed char would turn negative and widen
  // to a huge u64.
  for (unsigned char c : signer_name) w.u64(c);
  w.end_array();
  w.key("path");
  w.string(path);
  w.end_object();
  w.end_object();
  return out;
}

// Climbs from this process to the browser that started it, then takes the signer's name from the
// certificate of that browser's image file. A step that fails or finds nothing ends the search
// with nullopt, which handle_partner_authorization answers as a failed authorization.
std::optional<PartnerBrowserInfo> partner_browser_info() {
  auto kind = check_extension_origin();
  if (!kind) return std::nullopt;
  auto parent = open_parent_process(platform::ProcessHandle::current());
  if (!parent || !*parent) return std::nullopt;
  std::optional<platform::ProcessHandle> browser = std::move(**parent);
  // A Chromium browser may start the host through a command shell, giving the chain browser,
  // shell, host. The direct parent is then the shell, and the browser is one level further up.
  if (*kind == OriginKind::kChromium && verify_cmd_parent(*browser)) {
    auto grand_parent = open_parent_process(*browser);
    if (!grand_parent || !*grand_parent) return std::nullopt;
    browser = std::move(**grand_parent);
  }
  auto path = platform::process_image_path(*browser);
  if (!path) return std::nullopt;
  // The path travels as JSON text: a path that is not text has no answer.
  if (!qv::is_valid_utf8(*path)) return std::nullopt;
  auto cert = platform::file_signer_certificate(*path);
  if (!cert) return std::nullopt;
  auto name = platform::certificate_simple_display_name(*cert);
  if (!name) return std::nullopt;
  return PartnerBrowserInfo{std::move(*name), std::move(*path)};
}

bool authorize_partner_browser(const PartnerBrowserInfo& info, const PartnerLimits& limits) {
  // Both steps have a limit of their own, kept by a timer on a private context.
  asio::io_context io;
  // The pipe is opened on the private context's executor, so its operations make progress only
  // while within() runs that context.
  auto opened = connect_verified_app_pipe(kPartnerClientName, io.get_executor());
  if (!opened) {
    QV_LOG_ERROR("failed to connect to QVH service, the app may not be running");
    return false;
  }
  PipeSocket socket = std::move(*opened);
  ipc::FramedTransport<PipeSocket, ipc::LengthDelimitedCodec> transport(
      std::move(socket), ipc::LengthDelimitedCodec());
  // Runs one asynchronous step to its end under a time limit and returns whether it succeeded. On
  // expiry the timer closes the pipe, the step then completes with an error, and ok becomes false.
  // The pipe is unusable after that, so a step that timed out must be the last.
  auto within = [&](std::chrono::milliseconds limit, auto start) {
    bool finished = false;
    bool ok = false;
    asio::steady_timer timer(io, limit);
    start([&](bool success) {
      finished = true;
      ok = success;
      timer.cancel();
    });
    timer.async_wait([&](std::error_code ec) {
      // A cancelled wait arrives with ec set. The finished test covers an expiry already queued
      // when the step completed, which cancel() can no longer take back; without it a working pipe
      // would be closed.
      if (!ec && !finished) {
        asio::error_code ignored;
        transport.stream().close(ignored);  // the pending step completes with an error
      }
    });
    // The run of the previous step leaves the context stopped; without a restart, run() would
    // return at once and the reply would never be awaited.
    io.restart();
    // Returns only when both the step and the timer have completed, so the references to this
    // call's locals stay valid in their handlers.
    io.run();
    return ok;
  };

  // send() hands the frame to the transport and async_flush writes it out; if the frame is
  // refused, the flush is not started.
  const bool sent = transport.send(browser_by_id_json(info.signer_name, info.path)).has_value() &&
                    within(limits.send, [&](auto done) {
                      transport.async_flush([done](auto result) { done(result.has_value()); });
                    });
  if (!sent) {
    QV_LOG_ERROR("browser authorization failed");
    return false;
  }
  // Success is one complete frame within limits.reply. An error, a timeout and an end of stream,
  // which is a result without a frame, all count as no reply.
  const bool replied = within(limits.reply, [&](auto done) {
    transport.async_next([done](auto result) { done(result.has_value() && result->has_value()); });
  });
  if (!replied) {
    QV_LOG_ERROR("browser authorization failed");
    return false;
  }
  QV_LOG_INFO("browser authorization succeeded");
  return true;
}

void handle_partner_authorization(std::uint64_t callback_id, const BrowserTaskEnv& env) {
  QV_LOG_INFO("handling partner browser authorization");
  BrowserWriter writer = env.make_writer();
  bool authorized = false;
  // Stays unknown if the browser cannot be identified; otherwise it becomes untrusted with the
  // signer's name, whether or not the authorization then succeeds.
  nm::NmBrowserState state = unknown_browser_state();
  if (auto info = partner_browser_info()) {
    state = untrusted_browser_state(info->signer_name);
    authorized = authorize_partner_browser(*info, env.partner_limits);
  } else {
    QV_LOG_WARN("failed to get browser info for partner authorization");
  }
  const auto answer = browser_support_answer(
      callback_id,
      authorized ? nm::BrowserSupportResponse::kPartnerBrowserAuthorizationSuccess
                 : nm::BrowserSupportResponse::kPartnerBrowserAuthorizationFailure,
      std::move(state));
  if (auto st = write_nmh_response(writer, answer); !st)
    QV_LOG_ERROR("failed to send authorization response: {}", codec_error_text(st.error()));
  env.exit(0);
}

// --- The task -----------------------------------------------------------------------

void browser_message_handler(BrowserReader reader, RequestSender sender,
                             const BrowserTaskEnv& env) {
  QV_LOG_INFO("browser message handler started");
  for (;;) {
    auto item = reader.next();
    // next() has three outcomes: a message, a success without one, which is the end of input, and
    // an error.
    if (item && !*item) break;  // end of input
    QV_LOG_DEBUG("message pump received message from stdin");
    if (!item) {
      QV_LOG_ERROR("failed to read message from stdin: {}", codec_error_text(item.error()));
      continue;  // the reader reports the end next
    }
    nm::BrowserMessage message = std::move(**item);
    // Points into message, which therefore must outlive the handlers below. Anything that is not
    // an NmhRequest goes on to the relay, which answers it if a callback ID could be read.
    if (auto* request = std::get_if<nm::NmhRequest>(&message.message)) {
      // These take this task's thread until the process ends; the input's end
      // is still seen meanwhile.
      const auto hold_reader = [&reader] { reader.stream().stream().reader_held(true); };
      if (std::holds_alternative<nm::NmAuthorizePartnerBrowser>(request->invocation)) {
        hold_reader();
        handle_partner_authorization(request->callback_id, env);
        // Matters when env.exit returns, as a replacement may: the sender's destructor then closes
        // the channel, so the relay still sees the end.
        return;
      }
      if (const auto* verification =
              std::get_if<nm::NmUserVerificationRequest>(&request->invocation)) {
        hold_reader();
        handle_user_verification(request->callback_id, *verification, env);
        return;
      }
    }
    // While the relay holds this task back, the reader watches the input,
    // so that its end is seen at once.
    if (!sender.send(std::move(message),
                     [&reader](bool held) { reader.stream().stream().reader_held(held); }))
      break;
  }
  // Posts the end of the stream behind the messages already sent, so the relay receives those
  // first. The destructor's own close() later finds no state and does nothing.
  sender.close();
}

}  // namespace qv::browser_support
