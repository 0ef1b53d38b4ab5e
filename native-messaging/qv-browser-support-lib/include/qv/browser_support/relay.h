// File: qv/browser_support/relay.h
//
// The relay between the browser and the desktop application, on one Asio
// io_context.
//
//   asio::io_context io;
//   auto [sender, receiver] = qv::browser_support::request_channel(io.get_executor());
//   // the browser message task, on its own thread: sender.send(std::move(message)) per frame
//   qv::browser_support::run_sls_communication(io, writer, std::move(receiver), {});
//   // returns once every sender is gone and the requests it sent are handled
//
// Requests are handled one at a time in the order read: each is forwarded
// (reconnecting, and starting the application where a user waits, when there
// is no connection), and the next is taken up once its write has ended. The
// application's frames are read and relayed all along, also while a write
// waits for the application to read. Answers are matched to forwarded
// requests by callbackId alone. Losing the pipe sends the extension an
// AppQuit notification; the next request reconnects.
//
// Back-pressure: at most kRequestsInFlight requests are read from the browser
// and not yet handled (written to the pipe, answered or dropped); the browser
// message task reads the next frame only once one of them is. The memory the
// relay holds is therefore bounded by the frame caps, not by what the browser
// queues.
//
// End: the relay ends once the browser's requests have ended and are
// handled, or kEndGrace after the browser closed its input, whichever comes
// first: an application that keeps its pipe open but no longer reads (or a
// start that is still awaited) does not keep the host alive.
//
// `RelayEnv` holds the outside effects as seams (tests replace them).
// Threading: run_sls_communication runs the io_context on its caller's thread,
// and every handler of the relay runs there; only RequestSender is used from
// another thread. Where the pipe takes writes without the event loop
// (platform::kPipeWritesAtOnce), a request sent while the relay has nothing
// under way is written from the sender's thread within send(), its
// callbackId entered for the loop before the write; the loop writes what
// the pipe did not take at once. Starting the application, each attempt to connect and
// writing an answer to standard output block that thread; the pauses between
// attempts do not: meanwhile the relay takes further requests and answers
// those the host answers itself (unrecognised messages), while requests for
// the application wait, in order, for the connection.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/io_context.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "qv/browser_support/answers.h"
#include "qv/browser_support/app_pipe.h"
#include "qv/browser_support/errors.h"
#include "qv/nm/decode.h"

namespace qv::browser_support {

// Requests read from the browser and not yet handled, at most.
inline constexpr std::size_t kRequestsInFlight = 4;

// What the sender's own attempt at a message made of it
// (RequestReceiver::try_first): left to the relay, handled, or begun there
// and left to the relay to finish.
enum class FirstTry { kLeft, kHandled, kBegun };

namespace internal {
struct RequestChannelState;
}

// The browser message task's end of the request channel.
class RequestSender {
 public:
  explicit RequestSender(std::shared_ptr<internal::RequestChannelState> state);
  RequestSender(RequestSender&&) noexcept = default;
  RequestSender& operator=(RequestSender&&) noexcept;
  ~RequestSender();
  // Hands one message to the relay's executor; waits while kRequestsInFlight
  // messages are unhandled, `held(true)` before such a wait and `held(false)`
  // after it. False when the receiver is gone (the message is dropped).
  bool send(nm::BrowserMessage message, const std::function<void(bool)>& held = {});
  // What the reader of the browser's input calls (from any thread) once the
  // input has ended, which may be well before its last frames are sent.
  std::function<void()> input_end_notice() const;
  // Ends the stream now (the destructor does it too).
  void close();

 private:
  std::shared_ptr<internal::RequestChannelState> state_;
};

// The relay's end; used on the executor's thread only.
class RequestReceiver {
 public:
  using Sink = std::function<void(std::optional<nm::BrowserMessage>)>;
  explicit RequestReceiver(std::shared_ptr<internal::RequestChannelState> state);
  RequestReceiver(RequestReceiver&&) noexcept = default;
  RequestReceiver& operator=(RequestReceiver&&) noexcept = default;
  ~RequestReceiver();
  // Each message then goes to `sink` as it arrives, and std::nullopt once when
  // the sender is gone; messages sent before wait for it.
  void start(Sink sink);
  // `sink` is called once the browser has closed its input (input_end_notice).
  void on_input_closed(std::function<void()> sink);
  // One message given to the sink is handled: the sender may send another.
  void handled();
  // While no message it sent is unhandled, the sender first gives each one
  // to `attempt`, on the sender's thread: kHandled ends the message there,
  // kLeft sends it on to the sink, kBegun calls `begun` on the executor
  // instead, the message counting as unhandled until handled() is called.
  // Replacing the attempt (nullptr to stop) waits for one under way.
  void try_first(std::function<FirstTry(nm::BrowserMessage&)> attempt, std::function<void()> begun);
  // Drops every message until the end, then stops the io_context: for a
  // set-up that waits for the browser message task to end.
  void discard_until_end(asio::io_context& io);

 private:
  std::shared_ptr<internal::RequestChannelState> state_;
};

std::pair<RequestSender, RequestReceiver> request_channel(asio::any_io_executor executor);

// A pause of the relay's (between attempts to reach the application) that
// may be stopped: stop() cancels its timer, and what was to follow it never
// runs. Used on the relay's executor only.
class Pause {
 public:
  // Where the pause's timer listens for stop().
  asio::cancellation_slot slot() { return signal_.slot(); }
  void stop();
  // For the pause's end: true once, unless it was stopped first.
  bool finish();

 private:
  asio::cancellation_signal signal_;
  bool stopped_ = false;
  bool finished_ = false;
};

// Requests written to the application and not yet answered.
using CallbackMap = std::unordered_map<std::uint64_t, CallbackContext>;

// Empty, or one open connection whose frames are read as they come and to
// which one request at a time is written. Used on the executor's thread.
class ConnectionSlot {
 public:
  using FrameHandler = std::function<void(AppConnection::Transport::NextResult)>;
  // The outcome of a write; std::nullopt when the slot was emptied first.
  using WriteHandler = std::function<void(std::optional<Status<ipc::MessageCodecError>>)>;

  // `on_frame` gets each decoded frame of the connection in the slot, then
  // its end or error (the slot stays filled until emptied).
  ConnectionSlot(asio::any_io_executor executor, FrameHandler on_frame);
  ~ConnectionSlot();
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;

  bool filled() const { return link_ != nullptr; }
  // Where connections for this slot are best opened (see RelayEnv::connect).
  const asio::any_io_executor& executor() const { return executor_; }
  // Takes the connection onto the slot's executor and starts reading it.
  void fill(std::unique_ptr<AppConnection> connection);
  // Closes the pipe: its read ends without a call, a write under way is
  // reported as std::nullopt (posted, not from within this call).
  void empty();
  // Starts writing one frame built in place (ipc::frame_with_room), its
  // header filled in here: MsgTooBig for a body above 1,048,576 bytes
  // (nothing written, `done` never called). Otherwise `done` is called once,
  // after the frame is out or has failed: within this call when the pipe
  // takes the whole frame at once, else later from the executor. One write at
  // a time, on a filled slot.
  Status<ipc::MessageCodecError> start_write(std::string frame, WriteHandler done);
  // The first half of start_write, which may run on another thread while the
  // executor's thread neither writes nor empties or fills the slot: the
  // frame is checked as there and written as far as the pipe takes it at
  // once. True when it is out; false when finish_write() is to write the rest.
  Result<bool, ipc::MessageCodecError> write_at_once(std::string frame);
  // The second half, on the executor: `done` as for start_write, also when
  // the slot was emptied meanwhile (std::nullopt, posted).
  void finish_write(WriteHandler done);
  // A pause between attempts to fill the slot (an earlier one is stopped),
  // and the end of the current one: what was to follow it never runs.
  std::shared_ptr<Pause> new_pause();
  void stop_waiting();

 private:
  struct Link;
  void read_next(const std::shared_ptr<Link>& link);
  bool on_read(const std::shared_ptr<Link>& link, AppConnection::Transport::NextResult result);

  asio::any_io_executor executor_;
  FrameHandler on_frame_;
  std::shared_ptr<Link> link_;
  std::shared_ptr<Pause> pause_;
};

// RelayEnv::delay on qv::timer::delay_for, cancelled through the pause's slot.
void pause_on_timer(const asio::any_io_executor& executor, std::chrono::milliseconds duration,
                    std::shared_ptr<Pause> pause, std::function<void()> then);

struct RelayEnv {
  // Opens the connection on the given executor, the relay's own: a Windows
  // handle cannot always be moved to another completion port afterwards.
  std::function<Result<std::unique_ptr<AppConnection>, IpcError>(
      std::string_view client, const asio::any_io_executor& executor)>
      connect = connect_app_pipe;
  std::function<bool()> app_is_running;        // default: desktop_app_is_running
  std::function<Status<AppError>()> open_app;  // default: open_desktop_app
  // Calls `then` on `executor` once `duration` has passed, unless `pause` is
  // stopped first; the executor runs other work meanwhile.
  std::function<void(const asio::any_io_executor& executor, std::chrono::milliseconds duration,
                     std::shared_ptr<Pause> pause, std::function<void()> then)>
      delay = pause_on_timer;

  static RelayEnv standard();
};

// Once the browser has closed its input, how long the relay still waits for
// the requests under way (written to an application that reads them, or
// waiting for it to start) before it ends; the same bound as the MCP
// server's end_grace.
inline constexpr std::chrono::milliseconds kEndGrace{1000};

inline constexpr int kReconnectAttempts = 100;
inline constexpr std::chrono::milliseconds kReconnectPause{50};

// True for the requests that start the application when it is not running:
// NmRequestDSecretProxy, NmShowUnlock, NmRequestAccounts with userRequested.
bool starts_desktop_app(const nm::NmhRequest& request);

// One browser message: answered by the host or dropped (false), or under
// way (true): its write started on the slot, or the slot being connected
// first (with pauses between attempts after a start, during which the
// executor goes on); `written` is then called once the outcome is handled. Its callbackId is
// entered in `callbacks` as the write starts, as its answer may be read before the write's end is
// seen; a refused or failed write leaves the map as it was (an earlier request's entry with the
// same callbackId included).
bool handle_extension_message(CallbackContext context, nm::BrowserMessage message,
                              BrowserWriter& writer, ConnectionSlot& slot, CallbackMap& callbacks,
                              const RelayEnv& env, std::function<void()> written);

// One decoded frame from the application.
void handle_app_message(const nm::AppMessage& message, BrowserWriter& writer,
                        CallbackMap& callbacks);

// Runs `io` until the request stream ends and its requests are handled.
void run_sls_communication(asio::io_context& io, BrowserWriter& writer, RequestReceiver requests,
                           CallbackContext context, const RelayEnv& env = RelayEnv::standard());

}  // namespace qv::browser_support
