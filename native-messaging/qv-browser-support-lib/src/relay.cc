#include "qv/browser_support/relay.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <variant>

#include "qv/browser_support/desktop_app.h"
#include "qv/check.h"
#include "qv/ipc/frame.h"
#include "qv/log/log.h"
#include "qv/nm/write.h"
#include "qv/platform/pipe.h"
#include "qv/timer/delay.h"

namespace qv::browser_support {

// --- The request channel ------------------------------------------------------

namespace internal {

struct RequestChannelState {
  explicit RequestChannelState(asio::any_io_executor ex) : executor(std::move(ex)) {}

  // On the executor's thread: the next message, or the end.
  void deliver(std::optional<nm::BrowserMessage> message) {
    if (gone_on_executor) return;
    if (sink)
      sink(std::move(message));
    else
      early.push_back(std::move(message));
  }

  asio::any_io_executor executor;
  // The count of messages sent and not yet handled, shared with the sender's thread.
  std::mutex m;
  std::condition_variable cv;
  std::size_t unhandled = 0;
  bool receiver_gone = false;
  bool sender_waits = false;  // only a waiting sender is woken
  // On the executor's thread: the browser has closed its input.
  void deliver_input_closed() {
    if (gone_on_executor) return;
    if (closed_sink)
      closed_sink();
    else
      closed_early = true;
  }

  // On the executor's thread: the end of a message the sender's attempt began.
  void deliver_begun() {
    if (gone_on_executor) return;
    if (begun_sink) begun_sink();
  }

  // The sender's first try (RequestReceiver::try_first), called under attempt_m.
  std::mutex attempt_m;
  std::function<FirstTry(nm::BrowserMessage&)> attempt;

  // The executor's thread only.
  bool gone_on_executor = false;
  std::function<void()> begun_sink;
  RequestReceiver::Sink sink;
  std::function<void()> closed_sink;
  bool closed_early = false;
  std::deque<std::optional<nm::BrowserMessage>> early;  // arrived before start()
};

}  // namespace internal

using internal::RequestChannelState;

RequestSender::RequestSender(std::shared_ptr<RequestChannelState> state)
    : state_(std::move(state)) {}

RequestSender& RequestSender::operator=(RequestSender&& other) noexcept {
  if (this != &other) {
    close();
    state_ = std::move(other.state_);
  }
  return *this;
}

RequestSender::~RequestSender() { close(); }

bool RequestSender::send(nm::BrowserMessage message, const std::function<void(bool)>& held) {
  bool first = false;
  {
    std::unique_lock lk(state_->m);
    const auto room = [&] {
      return state_->receiver_gone || state_->unhandled < kRequestsInFlight;
    };
    if (!room()) {
      if (held) {
        lk.unlock();
        held(true);
        lk.lock();
      }
      state_->sender_waits = true;
      state_->cv.wait(lk, room);
      state_->sender_waits = false;
      if (held) {
        lk.unlock();
        held(false);
        lk.lock();
      }
    }
    if (state_->receiver_gone) return false;
    first = state_->unhandled == 0;
  }
  // Only this thread adds to the unhandled count: none is unhandled until
  // this message is counted.
  if (first) {
    FirstTry tried = FirstTry::kLeft;
    {
      std::lock_guard lk(state_->attempt_m);
      if (state_->attempt) tried = state_->attempt(message);
    }
    if (tried == FirstTry::kHandled) return true;
    if (tried == FirstTry::kBegun) {
      {
        std::lock_guard lk(state_->m);
        ++state_->unhandled;
      }
      asio::post(state_->executor, [state = state_] { state->deliver_begun(); });
      return true;
    }
  }
  {
    std::lock_guard lk(state_->m);
    if (state_->receiver_gone) return false;
    ++state_->unhandled;
  }
  asio::post(state_->executor, [state = state_, message = std::move(message)]() mutable {
    state->deliver(std::move(message));
  });
  return true;
}

std::function<void()> RequestSender::input_end_notice() const {
  return
      [state = state_] { asio::post(state->executor, [state] { state->deliver_input_closed(); }); };
}

void RequestSender::close() {
  if (!state_) return;
  const asio::any_io_executor executor = state_->executor;
  asio::post(executor, [state = std::move(state_)] { state->deliver(std::nullopt); });
}

RequestReceiver::RequestReceiver(std::shared_ptr<RequestChannelState> state)
    : state_(std::move(state)) {}

RequestReceiver::~RequestReceiver() {
  if (!state_) return;
  {
    std::lock_guard lk(state_->m);
    state_->receiver_gone = true;
  }
  state_->cv.notify_all();
  {
    std::lock_guard lk(state_->attempt_m);
    state_->attempt = nullptr;
  }
  state_->gone_on_executor = true;
  state_->sink = nullptr;
  state_->closed_sink = nullptr;
  state_->begun_sink = nullptr;
  state_->early.clear();
}

void RequestReceiver::on_input_closed(std::function<void()> sink) {
  state_->closed_sink = std::move(sink);
  if (std::exchange(state_->closed_early, false) && state_->closed_sink) state_->closed_sink();
}

void RequestReceiver::start(Sink sink) {
  state_->sink = std::move(sink);
  while (!state_->early.empty() && state_->sink) {
    auto message = std::move(state_->early.front());
    state_->early.pop_front();
    state_->sink(std::move(message));
  }
}

void RequestReceiver::handled() {
  bool wake = false;
  {
    std::lock_guard lk(state_->m);
    QV_DCHECK(state_->unhandled > 0);
    --state_->unhandled;
    wake = state_->sender_waits;
  }
  if (wake) state_->cv.notify_all();
}

void RequestReceiver::try_first(std::function<FirstTry(nm::BrowserMessage&)> attempt,
                                std::function<void()> begun) {
  {
    std::lock_guard lk(state_->attempt_m);
    state_->attempt = std::move(attempt);
  }
  state_->begun_sink = std::move(begun);
}

void RequestReceiver::discard_until_end(asio::io_context& io) {
  // The loop waits for the sender even while nothing else is pending.
  auto work = asio::make_work_guard(io);
  start([this, &work](std::optional<nm::BrowserMessage> message) {
    if (message)
      handled();
    else
      work.reset();
  });
  io.restart();
  io.run();
}

std::pair<RequestSender, RequestReceiver> request_channel(asio::any_io_executor executor) {
  auto state = std::make_shared<RequestChannelState>(std::move(executor));
  return {RequestSender(state), RequestReceiver(state)};
}

// --- The connection slot ------------------------------------------------------

struct ConnectionSlot::Link {
  explicit Link(PipeSocket socket) : transport(std::move(socket), nm::AppCodec()) {}
  AppConnection::Transport transport;
  bool live = true;
  // A read that completed within its own initiation, taken by read_next's
  // loop rather than by recursion (frames already buffered complete at once).
  bool initiating = false;
  std::optional<AppConnection::Transport::NextResult> inline_result;
  WriteHandler write_done;  // set while a write is under way
};

ConnectionSlot::ConnectionSlot(asio::any_io_executor executor, FrameHandler on_frame)
    : executor_(std::move(executor)), on_frame_(std::move(on_frame)) {}

ConnectionSlot::~ConnectionSlot() {
  stop_waiting();
  if (link_) link_->write_done = nullptr;
  empty();
}

std::shared_ptr<Pause> ConnectionSlot::new_pause() {
  stop_waiting();
  pause_ = std::make_shared<Pause>();
  return pause_;
}

void ConnectionSlot::stop_waiting() {
  if (const auto pause = std::exchange(pause_, nullptr)) pause->stop();
}

void Pause::stop() {
  if (finished_ || stopped_) return;
  stopped_ = true;
  signal_.emit(asio::cancellation_type::terminal);
}

bool Pause::finish() {
  if (finished_ || stopped_) return false;
  finished_ = true;
  return true;
}

void ConnectionSlot::fill(std::unique_ptr<AppConnection> connection) {
  empty();
  link_ = std::make_shared<Link>(
      platform::move_pipe_to(std::move(connection->transport().stream()), executor_));
  read_next(link_);
}

void ConnectionSlot::empty() {
  if (!link_) return;
  const std::shared_ptr<Link> link = std::move(link_);
  link->live = false;
  // Pending operations complete as aborted, and find the link dead.
  asio::error_code ignored;
  link->transport.stream().close(ignored);
  if (link->write_done)
    asio::post(executor_, [done = std::move(link->write_done)] { done(std::nullopt); });
  link->write_done = nullptr;
}

void ConnectionSlot::read_next(const std::shared_ptr<Link>& link) {
  for (;;) {
    link->initiating = true;
    link->transport.async_next([this, link](AppConnection::Transport::NextResult result) {
      if (link->initiating) {
        link->inline_result.emplace(std::move(result));
        return;
      }
      if (on_read(link, std::move(result))) read_next(link);
    });
    link->initiating = false;
    if (!link->inline_result) return;
    auto result = std::move(*link->inline_result);
    link->inline_result.reset();
    if (!on_read(link, std::move(result))) return;
  }
}

bool ConnectionSlot::on_read(const std::shared_ptr<Link>& link,
                             AppConnection::Transport::NextResult result) {
  if (!link->live) return false;
  const bool last = !result || !*result;
  on_frame_(std::move(result));
  return !last && link->live;
}

Status<ipc::MessageCodecError> ConnectionSlot::start_write(std::string frame, WriteHandler done) {
  auto at_once = write_at_once(std::move(frame));
  if (!at_once) return Err(std::move(at_once).error());
  // A pipe with room takes the frame now: reported at once, without a turn
  // of the event loop for the write and another for its completion.
  if (*at_once) {
    done(Status<ipc::MessageCodecError>());
    return {};
  }
  finish_write(std::move(done));
  return {};
}

Result<bool, ipc::MessageCodecError> ConnectionSlot::write_at_once(std::string frame) {
  QV_DCHECK(link_ && !link_->write_done);
  QV_TRY(link_->transport.send_frame(std::move(frame)));
  return link_->transport.flush_at_once(platform::write_pipe_at_once);
}

void ConnectionSlot::finish_write(WriteHandler done) {
  if (!link_) {
    asio::post(executor_, [done = std::move(done)] { done(std::nullopt); });
    return;
  }
  QV_DCHECK(!link_->write_done);
  link_->write_done = std::move(done);
  link_->transport.async_flush([link = link_](AppConnection::Transport::FlushResult written) {
    if (!link->live || !link->write_done) return;
    WriteHandler done = std::move(link->write_done);
    link->write_done = nullptr;
    if (written)
      done(Status<ipc::MessageCodecError>());
    else
      done(Status<ipc::MessageCodecError>(Err(std::move(written).error())));
  });
}

// --- Seams --------------------------------------------------------------------

void pause_on_timer(const asio::any_io_executor& executor, std::chrono::milliseconds duration,
                    std::shared_ptr<Pause> pause, std::function<void()> then) {
  // The handler keeps the pause, and so its signal, as long as the wait.
  asio::cancellation_slot slot = pause->slot();
  timer::delay_for(executor, duration,
                   asio::bind_cancellation_slot(
                       slot, [pause = std::move(pause), then = std::move(then)](std::error_code) {
                         if (pause->finish()) then();
                       }));
}

RelayEnv RelayEnv::standard() {
  RelayEnv env;
  env.app_is_running = desktop_app_is_running;
  env.open_app = open_desktop_app;
  return env;
}

// --- Extension messages ---------------------------------------------------------

bool starts_desktop_app(const nm::NmhRequest& request) {
  return std::visit(
      [](const auto& invocation) {
        using T = std::decay_t<decltype(invocation)>;
        if constexpr (std::is_same_v<T, nm::NmRequestAccountsRequest>)
          return invocation.user_requested;
        else
          return std::is_same_v<T, nm::NmDSecretProxyRequest> ||
                 std::is_same_v<T, nm::NmShowUnlock>;
      },
      request.invocation);
}

namespace {

using nm::BrowserSupportResponse;

// Connects an empty slot, then calls `done` with true, or with false once the
// browser was answered. Attempts after a start are spaced by pauses on the
// slot's executor, which goes on meanwhile; ConnectionSlot::stop_waiting ends
// them, and `done` is then never called.
class Reconnection : public std::enable_shared_from_this<Reconnection> {
 public:
  Reconnection(const CallbackContext& context, std::uint64_t callback_id, bool start,
               BrowserWriter& writer, ConnectionSlot& slot, const RelayEnv& env,
               std::function<void(bool)> done)
      : context_(context),
        callback_id_(callback_id),
        start_(start),
        writer_(writer),
        slot_(slot),
        env_(env),
        done_(std::move(done)) {}

  void attempt() {
    auto connected = env_.connect(kHostClientName, slot_.executor());
    ++attempts_;
    // Up to kReconnectAttempts after a start, each failure followed by a
    // pause, then the final attempt.
    if (!connected && start_ && attempts_ <= kReconnectAttempts) {
      env_.delay(slot_.executor(), kReconnectPause, slot_.new_pause(),
                 [self = shared_from_this()] { self->attempt(); });
      return;
    }
    finish(std::move(connected));
  }

 private:
  void finish(Result<std::unique_ptr<AppConnection>, IpcError> connected) {
    if (connected) {
      QV_LOG_INFO("Successfully re-established connection with the Quorvane app!");
      slot_.fill(std::move(*connected));
      done_(true);
      return;
    }
    const AppError error(connected.error().text());
    BrowserSupportResponse answer;
    if (start_) {
      QV_LOG_ERROR("Failed to re-establish connection with the Quorvane app: {}", error.text());
      answer = BrowserSupportResponse::kMainAppOpenTimeout;
    } else {
      QV_LOG_WARN(
          "Tried to re-establish connection with the Quorvane app (but it might not have been "
          "running): {}",
          error.text());
      answer = BrowserSupportResponse::kMainAppNotRunning;
    }
    respond_with_context(context_, writer_,
                         browser_support_answer(callback_id_, answer, known_browser_state()));
    done_(false);
  }

  CallbackContext context_;
  std::uint64_t callback_id_;
  bool start_;
  int attempts_ = 0;
  BrowserWriter& writer_;
  ConnectionSlot& slot_;
  const RelayEnv& env_;
  std::function<void(bool)> done_;
};

void reconnect_to_app(const CallbackContext& context, const nm::NmhRequest& request,
                      BrowserWriter& writer, ConnectionSlot& slot, const RelayEnv& env,
                      std::function<void(bool)> done) {
  const bool start = !env.app_is_running() && starts_desktop_app(request);
  QV_LOG_INFO("Attempting to re-establish a connection to the Quorvane app");
  if (start) {
    if (auto opened = env.open_app(); !opened)
      QV_LOG_ERROR("Tried but failed to start the Quorvane app: {}", opened.error().text());
  }
  std::make_shared<Reconnection>(context, request.callback_id, start, writer, slot, env,
                                 std::move(done))
      ->attempt();
}

// The outcome of a request's write. Its callbackId was entered when the write
// started, `displaced` being the entry it replaced; a failed write puts that
// back, unless an answer took the entry meanwhile. A closed pipe is answered
// MainAppNotRunning and AppQuit and emptied.
void handle_write_outcome(std::uint64_t callback_id, std::optional<CallbackContext> displaced,
                          const Status<ipc::MessageCodecError>& sent, BrowserWriter& writer,
                          ConnectionSlot& slot, CallbackMap& callbacks) {
  if (sent) return;
  CallbackContext context;
  if (auto found = callbacks.find(callback_id); found != callbacks.end()) {
    context = std::move(found->second);
    callbacks.erase(found);
    if (displaced) callbacks.emplace(callback_id, std::move(*displaced));
  }
  const auto& error = sent.error();
  if (error.kind() == ipc::MessageCodecErrorKind::kIo &&
      error.io_error()->kind() == IoErrorKind::kBrokenPipe) {
    QV_LOG_INFO("Unable to send message to desktop app. Responding with \"Main app not running\".");
    respond_with_context(
        std::move(context), writer,
        browser_support_answer(callback_id, BrowserSupportResponse::kMainAppNotRunning,
                               known_browser_state()));
    send_nmh_response_to_browser(known_browser_state(), app_quit_notification(), writer);
    slot.empty();
    return;
  }
  QV_LOG_ERROR("Failed to send message to the desktop app: {}", codec_error_text(error));
}

// Room for what the host adds to a relayed text (the verified browser, the
// member names of its own form) beyond the size of the frame it came in.
constexpr std::size_t kRelayedTextSlack = 256;

// What ends a request's write: its outcome handled, then `written`.
ConnectionSlot::WriteHandler write_handler(std::uint64_t callback_id,
                                           std::optional<CallbackContext> displaced,
                                           BrowserWriter& writer, ConnectionSlot& slot,
                                           CallbackMap& callbacks, std::function<void()> written) {
  return [callback_id, displaced = std::move(displaced), &writer, &slot, &callbacks,
          written =
              std::move(written)](std::optional<Status<ipc::MessageCodecError>> outcome) mutable {
    // Without an outcome the pipe was lost meanwhile, which the relay reports.
    if (outcome)
      handle_write_outcome(callback_id, std::move(displaced), *outcome, writer, slot, callbacks);
    written();
  };
}

// A request written in the frame it leaves in, not copied into it.
std::string request_frame(const nm::NmhRequest& request, std::size_t frame_size) {
  std::string frame = ipc::frame_with_room(frame_size + kRelayedTextSlack);
  nm::append_nmh_request(frame, request);
  return frame;
}

// Only what set-up verified goes to the application, never the extension's
// own claim: the browser moves from the context into the request.
void hand_over_browser(CallbackContext& context, nm::NmhRequest& request) {
  request.custom_browser_used = std::move(context.custom_browser);
  context.custom_browser.reset();
}

bool forward_request(CallbackContext context, nm::NmhRequest request, std::size_t frame_size,
                     BrowserWriter& writer, ConnectionSlot& slot, CallbackMap& callbacks,
                     std::function<void()> written) {
  hand_over_browser(context, request);
  const std::uint64_t callback_id = request.callback_id;
  std::optional<CallbackContext> displaced;
  if (auto found = callbacks.find(callback_id); found != callbacks.end()) displaced = found->second;
  std::string frame = request_frame(request, frame_size);
  // Entered before the write starts: the answer may be read before the
  // write's completion is seen, and a write the pipe takes at once completes
  // (and lets the next request go) within start_write.
  callbacks[callback_id] = std::move(context);
  std::optional<CallbackContext> restored = displaced;
  auto started =
      slot.start_write(std::move(frame), write_handler(callback_id, std::move(displaced), writer,
                                                       slot, callbacks, std::move(written)));
  if (!started) {
    if (restored)
      callbacks[callback_id] = std::move(*restored);
    else
      callbacks.erase(callback_id);
    QV_LOG_ERROR("Failed to send message to the desktop app: {}",
                 codec_error_text(started.error()));
    return false;
  }
  return true;
}

}  // namespace

bool handle_extension_message(CallbackContext context, nm::BrowserMessage message,
                              BrowserWriter& writer, ConnectionSlot& slot, CallbackMap& callbacks,
                              const RelayEnv& env, std::function<void()> written) {
  if (auto* unknown = std::get_if<ipc::Unrecognized>(&message.message)) {
    if (unknown->callback_id) {
      QV_LOG_WARN("Received unknown message from k7x (still able to obtain message ID: {})",
                  *unknown->callback_id);
      respond_with_context(
          std::move(context), writer,
          browser_support_answer(*unknown->callback_id, BrowserSupportResponse::kUnknownInvocation,
                                 known_browser_state()));
    } else {
      QV_LOG_ERROR("Received unknown message from k7x");
    }
    return false;
  }
  auto& request = std::get<nm::NmhRequest>(message.message);
  if (slot.filled()) {
    return forward_request(std::move(context), std::move(request), message.raw.size(), writer, slot,
                           callbacks, std::move(written));
  }
  // The request waits for the connection; the relay goes on meanwhile.
  struct Waiting {
    nm::BrowserMessage message;
    bool initiating = true;
    std::optional<bool> connected_at_once;
  };
  auto waiting = std::make_shared<Waiting>(Waiting{std::move(message)});
  reconnect_to_app(
      context, std::get<nm::NmhRequest>(waiting->message.message), writer, slot, env,
      [context, waiting, &writer, &slot, &callbacks, written](bool connected) {
        if (waiting->initiating) {
          waiting->connected_at_once = connected;
          return;
        }
        if (!connected ||
            !forward_request(context, std::move(std::get<nm::NmhRequest>(waiting->message.message)),
                             waiting->message.raw.size(), writer, slot, callbacks, written))
          written();
      });
  waiting->initiating = false;
  if (!waiting->connected_at_once) return true;
  return *waiting->connected_at_once &&
         forward_request(std::move(context),
                         std::move(std::get<nm::NmhRequest>(waiting->message.message)),
                         waiting->message.raw.size(), writer, slot, callbacks, std::move(written));
}

namespace {

// The callbackId of an answer to a request; none for a notification.
struct AnswerId {
  template <class Response>
  std::optional<std::uint64_t> operator()(const nm::NmhReply<Response>& reply) const {
    return reply.callback_id;
  }
  std::optional<std::uint64_t> operator()(const nm::NmNotification&) const { return {}; }
  std::optional<std::uint64_t> operator()(const nm::NmhNotificationModern&) const { return {}; }
};

}  // namespace

void handle_app_message(const nm::AppMessage& message, BrowserWriter& writer,
                        CallbackMap& callbacks) {
  std::uint64_t callback_id = 0;
  const nm::NmhResponse* answer = nullptr;
  std::optional<nm::NmhResponse> unknown_answer;
  if (const auto* known = std::get_if<nm::NmhResponse>(&message.message)) {
    const std::optional<std::uint64_t> id = std::visit(AnswerId(), *known);
    if (!id) {
      send_to_browser(writer, *known);
      return;
    }
    callback_id = *id;
    answer = known;
  } else {
    const auto& unrecognized = std::get<ipc::Unrecognized>(message.message);
    if (!unrecognized.callback_id) {
      QV_LOG_ERROR("Received unknown message from QVH");
      return;
    }
    callback_id = *unrecognized.callback_id;
    QV_LOG_WARN("Received unknown message from QVH (still able to obtain message ID: {})",
                callback_id);
    unknown_answer = browser_support_answer(callback_id, BrowserSupportResponse::kUnknownInvocation,
                                            known_browser_state());
    answer = &*unknown_answer;
  }
  auto found = callbacks.find(callback_id);
  if (found == callbacks.end()) {
    QV_LOG_DEBUG(
        "No context stored for message with callback ID {}, cannot reply to k7x (was this reply "
        "meant for another "
        "k7x instance?)",
        callback_id);
    return;
  }
  CallbackContext context = std::move(found->second);
  callbacks.erase(found);
  respond_with_context(std::move(context), writer, *answer, message.raw.size() + kRelayedTextSlack);
}

// --- The loop -------------------------------------------------------------------

namespace {

bool is_broken_pipe(const ipc::MessageCodecError& e) {
  return e.kind() == ipc::MessageCodecErrorKind::kIo &&
         (e.io_error()->kind() == IoErrorKind::kBrokenPipe ||
          e.io_error()->kind() == IoErrorKind::kConnectionReset);
}

// The loop's state; every member is used on the io_context's thread.
class Relay {
 public:
  Relay(asio::io_context& io, BrowserWriter& writer, RequestReceiver& requests,
        CallbackContext context, const RelayEnv& env)
      : io_(io),
        writer_(writer),
        requests_(requests),
        context_(std::move(context)),
        env_(env),
        slot_(io.get_executor(),
              [this](AppConnection::Transport::NextResult event) { on_pipe(std::move(event)); }) {}
  // The browser task no longer writes to the pipe once this returns.
  ~Relay() { requests_.try_first(nullptr, nullptr); }

  void run() {
    QV_LOG_INFO("Starting SLS communication (attempting connection to desktop app)");
    if (auto first = env_.connect(kHostClientName, io_.get_executor())) {
      slot_.fill(std::move(*first));
    } else if (!first.error().is_not_running()) {
      QV_LOG_ERROR("Failed to connect to the main app: {}", first.error().text());
      send_nmh_response_to_browser(browser_state_, app_quit_notification(), writer_);
    }
    if (slot_.filled())
      QV_LOG_INFO("Connected to the desktop app");
    else
      QV_LOG_INFO("Desktop app not running, no connection established");
    requests_.start([this](std::optional<nm::BrowserMessage> m) { on_request(std::move(m)); });
    requests_.on_input_closed([this] { on_input_closed(); });
    // Where a pipe takes a write without the event loop, a request read
    // while the loop has nothing under way goes out from the browser task's
    // thread: no hand-over to this thread and back.
    if constexpr (platform::kPipeWritesAtOnce) {
      requests_.try_first([this](nm::BrowserMessage& m) { return write_from_browser_task(m); },
                          [this] { on_begun(); });
      open_lane_if_idle();
    }
    io_.restart();
    io_.run();
  }

 private:
  void on_request(std::optional<nm::BrowserMessage> message) {
    QV_DCHECK(on_loop_thread());
    if (!message) {
      input_ended_ = true;
    } else if (std::holds_alternative<ipc::Unrecognized>(message->message)) {
      // Answered by the host alone, at once, also while a request waits for
      // the application: nothing reaches the application out of order.
      handle_extension_message(context_, std::move(*message), writer_, slot_, callbacks_, env_,
                               [] {});
      requests_.handled();
    } else {
      waiting_.push_back(std::move(*message));
    }
    take_next();
  }

  // Requests are taken in the order read, the next once the last one's write has ended.
  // A write may end within the call that starts it: the loop below then
  // takes the next request, not a nested call.
  void take_next() {
    if (taking_) return;
    taking_ = true;
    while (!writing_ && !waiting_.empty()) {
      settle_lane(true);
      nm::BrowserMessage message = std::move(waiting_.front());
      waiting_.pop_front();
      writing_ = true;
      const bool started = handle_extension_message(context_, std::move(message), writer_, slot_,
                                                    callbacks_, env_, [this] {
                                                      QV_DCHECK(on_loop_thread());
                                                      writing_ = false;
                                                      requests_.handled();
                                                      take_next();
                                                    });
      if (!started) {
        writing_ = false;
        requests_.handled();
      }
    }
    taking_ = false;
    if (!writing_ && waiting_.empty() && input_ended_ && !ended_) end();
    open_lane_if_idle();
  }

  // --- The browser task's own writes (the lane) ---
  //
  // While the loop has no write under way, the browser task writes a request
  // it reads to the pipe itself: under lane_m_, which the loop takes to
  // close the lane before it writes, empties the slot or ends. The request's
  // map entry is made under the same lock, before the lock is left; the loop
  // moves such entries into the map, in order, before it looks an answer up
  // or writes. A write the pipe does not take whole closes the lane; the loop
  // writes the rest (on_begun) and opens it again once that write has ended.

  // The browser task's thread: a request written, begun or left to the loop.
  FirstTry write_from_browser_task(nm::BrowserMessage& message) {
    auto* request = std::get_if<nm::NmhRequest>(&message.message);
    if (!request) return FirstTry::kLeft;
    const auto lane_open = [this] {
      std::lock_guard lk(lane_m_);
      return lane_open_;
    };
    if (!lane_open()) return FirstTry::kLeft;
    // As forward_request. Built before the lock is taken, so that the loop
    // does not wait for it.
    CallbackContext context = context_;
    hand_over_browser(context, *request);
    std::string frame = request_frame(*request, message.raw.size());
    std::lock_guard lk(lane_m_);
    if (!lane_open_) return FirstTry::kLeft;
    auto at_once = slot_.write_at_once(std::move(frame));
    // Refused, nothing written: the loop handles it as any request.
    if (!at_once) return FirstTry::kLeft;
    lane_entries_.push_back({request->callback_id, std::move(context), !*at_once});
    if (*at_once) return FirstTry::kHandled;
    lane_open_ = false;
    lane_begun_ = true;
    return FirstTry::kBegun;
  }

  // The write the browser task began, finished here as any request's.
  void on_begun() {
    QV_DCHECK(on_loop_thread());
    settle_lane(true);
    QV_DCHECK(!writing_ && begun_id_);
    const std::uint64_t callback_id = begun_id_.value_or(0);
    begun_id_.reset();
    writing_ = true;
    slot_.finish_write(write_handler(callback_id, std::exchange(begun_displaced_, std::nullopt),
                                     writer_, slot_, callbacks_, [this] {
                                       QV_DCHECK(on_loop_thread());
                                       {
                                         std::lock_guard lk(lane_m_);
                                         lane_begun_ = false;
                                       }
                                       writing_ = false;
                                       requests_.handled();
                                       take_next();
                                     }));
  }

  // Moves the entries of the lane's writes into the map, in the order
  // written, the lane closed first when `close`.
  void settle_lane(bool close) {
    {
      std::lock_guard lk(lane_m_);
      if (close) lane_open_ = false;
      if (lane_entries_.empty()) return;
      std::swap(lane_entries_, settled_);
    }
    for (LaneEntry& entry : settled_) {
      auto [at, added] = callbacks_.try_emplace(entry.callback_id);
      if (entry.begun) {
        // What its write puts back if it fails (handle_write_outcome).
        begun_id_ = entry.callback_id;
        begun_displaced_.reset();
        if (!added) begun_displaced_ = at->second;
      }
      at->second = std::move(entry.context);
    }
    settled_.clear();
  }

  void open_lane_if_idle() {
    if (writing_ || !waiting_.empty() || ended_ || !slot_.filled()) return;
    std::lock_guard lk(lane_m_);
    if (!lane_begun_) lane_open_ = true;
  }

  // The browser has closed its input: what is still owed to the application
  // (a write it does not take, a start it does not finish) gets kEndGrace,
  // then the relay ends, as with the end of the request stream.
  void on_input_closed() {
    QV_DCHECK(on_loop_thread());
    if (ended_ || grace_) return;
    grace_ = std::make_shared<Pause>();
    env_.delay(io_.get_executor(), kEndGrace, grace_, [this] {
      QV_DCHECK(on_loop_thread());
      if (!ended_) end();
    });
  }

  void on_pipe(AppConnection::Transport::NextResult event) {
    QV_DCHECK(on_loop_thread());
    if (event && *event) {
      settle_lane(false);
      handle_app_message(**event, writer_, callbacks_);
      return;
    }
    settle_lane(true);
    if (event || is_broken_pipe(event.error())) {
      QV_LOG_INFO("Lost connection with desktop app. Sending AppQuit.");
    } else {
      QV_LOG_ERROR("Error occurred trying to receive data from main app: {}. Sending AppQuit.",
                   codec_error_text(event.error()));
    }
    send_nmh_response_to_browser(browser_state_, app_quit_notification(), writer_);
    slot_.empty();
  }

  // Every handler of the relay runs on the thread that runs the relay.
  bool on_loop_thread() const { return std::this_thread::get_id() == loop_thread_; }

  void end() {
    settle_lane(true);
    ended_ = true;
    QV_LOG_INFO("Reached end-of-stream for receiving messages from k7x. Ending SLS communication.");
    if (grace_) grace_->stop();
    slot_.stop_waiting();
    slot_.empty();
    callbacks_.clear();
    io_.stop();
  }

  asio::io_context& io_;
  BrowserWriter& writer_;
  RequestReceiver& requests_;
  CallbackContext context_;
  const RelayEnv& env_;
  const nm::NmBrowserState browser_state_ = known_browser_state();
  CallbackMap callbacks_;
  ConnectionSlot slot_;
  // The loop runs until the request stream has ended, connected or not.
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  std::deque<nm::BrowserMessage> waiting_;  // at most kRequestsInFlight
  bool writing_ = false;
  bool taking_ = false;  // within take_next()
  bool input_ended_ = false;
  bool ended_ = false;
  std::shared_ptr<Pause> grace_;  // from the browser's closing of its input
  const std::thread::id loop_thread_ = std::this_thread::get_id();

  struct LaneEntry {
    std::uint64_t callback_id;
    CallbackContext context;
    bool begun;  // its write is left to on_begun
  };
  std::mutex lane_m_;
  bool lane_open_ = false;                 // under lane_m_
  bool lane_begun_ = false;                // under lane_m_: a write waits for on_begun
  std::vector<LaneEntry> lane_entries_;    // under lane_m_: not yet in callbacks_
  std::vector<LaneEntry> settled_;         // the loop's: emptied, kept for its room
  std::optional<std::uint64_t> begun_id_;  // the loop's: the begun write's request
  std::optional<CallbackContext> begun_displaced_;
};

}  // namespace

void run_sls_communication(asio::io_context& io, BrowserWriter& writer, RequestReceiver requests,
                           CallbackContext context, const RelayEnv& env) {
  Relay(io, writer, requests, std::move(context), env).run();
}

}  // namespace qv::browser_support
