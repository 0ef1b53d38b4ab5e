// File: qv/browser_support/relay.h
//
// The relay between the browser and the desktop application.
//
//   auto [sender, receiver] = qv::browser_support::request_channel();
//   // the browser message task: sender.send(std::move(message)) per frame read
//   qv::browser_support::run_sls_communication(writer, std::move(receiver), {});
//   // returns once every sender is gone and the queued requests are handled
//
// The loop waits for the next browser request or the next frame from the
// application, picking the side it looks at first at random on every pass.
// Each request is forwarded (reconnecting, and starting the application where
// a user waits, when there is no connection), and the next one is taken up
// once its write has ended; the application's frames are relayed meanwhile.
// Answers are matched to forwarded requests by callbackId alone. Losing the
// pipe sends the extension an AppQuit notification; the next request
// reconnects.
//
// `RelayEnv` holds the outside effects as seams (tests replace them).
// Threading: the loop runs on its caller's thread; while connected, a reader
// thread of its own decodes the application's frames one at a time, and a
// writer thread writes one request at a time, so that a write waiting for the
// application to read never stops the answers it sends meanwhile.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include "qv/browser_support/answers.h"
#include "qv/browser_support/app_pipe.h"
#include "qv/browser_support/errors.h"
#include "qv/nm/decode.h"

namespace qv::browser_support {

namespace internal {
struct RelayInbox;
}

// The sending end of the unbounded request channel; releasing every sender
// ends the receiver's stream once the queued items are taken.
class RequestSender {
 public:
  explicit RequestSender(std::shared_ptr<internal::RelayInbox> inbox);
  RequestSender(RequestSender&&) noexcept = default;
  RequestSender& operator=(RequestSender&&) noexcept;
  ~RequestSender();
  // Never waits; false when the receiver is gone (the message is dropped).
  bool send(nm::BrowserMessage message);
  // Releases this end now.
  void close() { release(); }

 private:
  void release();
  std::shared_ptr<internal::RelayInbox> inbox_;
};

class RequestReceiver {
 public:
  explicit RequestReceiver(std::shared_ptr<internal::RelayInbox> inbox);
  RequestReceiver(RequestReceiver&&) noexcept = default;
  ~RequestReceiver();
  const std::shared_ptr<internal::RelayInbox>& inbox() const { return inbox_; }

 private:
  std::shared_ptr<internal::RelayInbox> inbox_;
};

std::pair<RequestSender, RequestReceiver> request_channel();

// Requests written to the application and not yet answered.
using CallbackMap = std::unordered_map<std::uint64_t, CallbackContext>;

// Empty, or one open connection with the thread that reads its frames.
class ConnectionSlot {
 public:
  explicit ConnectionSlot(std::shared_ptr<internal::RelayInbox> inbox);
  ~ConnectionSlot();
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;

  bool filled() const { return connection_ != nullptr; }
  AppConnection* connection() { return connection_.get(); }
  void fill(std::unique_ptr<AppConnection> connection);
  // Hands one request body to the connection's writer thread; the loop sees
  // the outcome as an event. One at a time.
  void start_write(std::uint64_t callback_id, std::string body);
  // Closes the pipe and stops its reader and writer.
  void empty();

 private:
  std::shared_ptr<internal::RelayInbox> inbox_;
  std::unique_ptr<AppConnection> connection_;
  std::thread reader_;
  std::thread writer_;
};

struct RelayEnv {
  std::function<Result<std::unique_ptr<AppConnection>, IpcError>(std::string_view client)> connect =
      connect_app_pipe;
  std::function<bool()> app_is_running;     // default: desktop_app_is_running
  std::function<Status<AppError>()> open_app;  // default: open_desktop_app
  std::function<void(std::chrono::milliseconds)> delay;  // default: sleeps
  std::function<bool()> pipe_side_first;    // default: a fair coin

  static RelayEnv standard();
};

inline constexpr int kReconnectAttempts = 100;
inline constexpr std::chrono::milliseconds kReconnectPause{50};

// True for the requests that start the application when it is not running:
// NmRequestDSecretProxy, NmShowUnlock, NmRequestAccounts with userRequested.
bool starts_desktop_app(const nm::NmhRequest& request);

// One browser message: handed to the pipe's writer (its callbackId entered
// in `callbacks` first), answered by the host, or dropped.
void handle_extension_message(CallbackContext context, nm::BrowserMessage message, BrowserWriter& writer,
                              ConnectionSlot& slot, CallbackMap& callbacks, const RelayEnv& env);

// The outcome of a request's write: nothing when written; otherwise its
// callbackId entry goes, and a closed pipe is answered MainAppNotRunning and
// AppQuit and emptied.
void handle_write_outcome(std::uint64_t callback_id, const Status<ipc::MessageCodecError>& sent,
                          BrowserWriter& writer, ConnectionSlot& slot, CallbackMap& callbacks);

// One decoded frame from the application.
void handle_app_message(const nm::AppMessage& message, BrowserWriter& writer, CallbackMap& callbacks);

// Runs until the request stream ends.
void run_sls_communication(BrowserWriter& writer, RequestReceiver requests, CallbackContext context,
                           const RelayEnv& env = RelayEnv::standard());

}  // namespace qv::browser_support
