#include "qv/browser_support/relay.h"

#include <random>
#include <string>
#include <variant>

#include "qv/browser_support/desktop_app.h"
#include "qv/log/log.h"
#include "qv/nm/write.h"

namespace qv::browser_support {
namespace internal {

struct RelayInbox {
  std::mutex m;
  std::condition_variable cv;
  std::deque<nm::BrowserMessage> requests;
  int senders = 0;
  bool receiver_alive = true;
  // The pipe side: at most one decoded frame waits, from the reader of the
  // current connection (`generation`).
  std::optional<AppConnection::Transport::NextResult> pipe_event;
  std::uint64_t generation = 0;
  // The pipe writer of the current connection: one request at a time, written
  // on its own thread, so that the loop keeps relaying the application's
  // answers while a write waits for the application to read. No other
  // request is taken up until the loop has seen the outcome.
  bool write_busy = false;
  std::optional<std::pair<std::uint64_t, std::string>> write_request;  // callbackId, body
  std::optional<std::pair<std::uint64_t, Status<ipc::MessageCodecError>>> write_done;
  // The reader and writer threads of the current connection still running.
  int pipe_threads = 0;
};

}  // namespace internal

using internal::RelayInbox;

RequestSender::RequestSender(std::shared_ptr<RelayInbox> inbox) : inbox_(std::move(inbox)) {
  std::lock_guard lk(inbox_->m);
  ++inbox_->senders;
}

RequestSender& RequestSender::operator=(RequestSender&& other) noexcept {
  if (this != &other) {
    release();
    inbox_ = std::move(other.inbox_);
  }
  return *this;
}

RequestSender::~RequestSender() { release(); }

void RequestSender::release() {
  if (!inbox_) return;
  {
    std::lock_guard lk(inbox_->m);
    --inbox_->senders;
  }
  inbox_->cv.notify_all();
  inbox_.reset();
}

bool RequestSender::send(nm::BrowserMessage message) {
  {
    std::lock_guard lk(inbox_->m);
    if (!inbox_->receiver_alive) return false;
    inbox_->requests.push_back(std::move(message));
  }
  inbox_->cv.notify_all();
  return true;
}

RequestReceiver::RequestReceiver(std::shared_ptr<RelayInbox> inbox) : inbox_(std::move(inbox)) {}

RequestReceiver::~RequestReceiver() {
  if (!inbox_) return;
  std::lock_guard lk(inbox_->m);
  inbox_->receiver_alive = false;
  inbox_->requests.clear();
}

std::pair<RequestSender, RequestReceiver> request_channel() {
  auto inbox = std::make_shared<RelayInbox>();
  return {RequestSender(inbox), RequestReceiver(inbox)};
}

// --- The connection slot ------------------------------------------------------

namespace {

// Counts a pipe thread out when it leaves, however it leaves.
struct PipeThreadExit {
  RelayInbox& inbox;
  ~PipeThreadExit() {
    {
      std::lock_guard lk(inbox.m);
      --inbox.pipe_threads;
    }
    inbox.cv.notify_all();
  }
};

void read_app_frames(std::shared_ptr<RelayInbox> inbox, AppConnection* connection,
                     std::uint64_t generation) {
  PipeThreadExit counted{*inbox};
  for (;;) {
    auto event = connection->next();
    const bool last = !event || !*event;
    {
      std::unique_lock lk(inbox->m);
      // One decoded frame at a time: the next is read once the loop took this one.
      inbox->cv.wait(lk, [&] { return !inbox->pipe_event || inbox->generation != generation; });
      if (inbox->generation != generation) return;
      inbox->pipe_event = std::move(event);
    }
    inbox->cv.notify_all();
    if (last) return;
  }
}

void write_app_frames(std::shared_ptr<RelayInbox> inbox, AppConnection* connection,
                      std::uint64_t generation) {
  PipeThreadExit counted{*inbox};
  for (;;) {
    std::pair<std::uint64_t, std::string> request;
    {
      std::unique_lock lk(inbox->m);
      inbox->cv.wait(lk, [&] { return inbox->write_request || inbox->generation != generation; });
      if (inbox->generation != generation) return;
      request = std::move(*inbox->write_request);
      inbox->write_request.reset();
    }
    auto sent = connection->send(request.second);
    {
      std::lock_guard lk(inbox->m);
      if (inbox->generation != generation) return;
      inbox->write_done.emplace(request.first, std::move(sent));
    }
    inbox->cv.notify_all();
  }
}

}  // namespace

ConnectionSlot::ConnectionSlot(std::shared_ptr<RelayInbox> inbox) : inbox_(std::move(inbox)) {}

ConnectionSlot::~ConnectionSlot() { empty(); }

void ConnectionSlot::fill(std::unique_ptr<AppConnection> connection) {
  empty();
  std::uint64_t generation;
  {
    std::lock_guard lk(inbox_->m);
    generation = inbox_->generation;
    inbox_->pipe_threads = 2;
  }
  connection_ = std::move(connection);
  reader_ = std::thread(read_app_frames, inbox_, connection_.get(), generation);
  writer_ = std::thread(write_app_frames, inbox_, connection_.get(), generation);
}

void ConnectionSlot::start_write(std::uint64_t callback_id, std::string body) {
  {
    std::lock_guard lk(inbox_->m);
    QV_DCHECK(!inbox_->write_busy);
    inbox_->write_busy = true;
    inbox_->write_request.emplace(callback_id, std::move(body));
  }
  inbox_->cv.notify_all();
}

void ConnectionSlot::empty() {
  if (!connection_) return;
  {
    std::lock_guard lk(inbox_->m);
    ++inbox_->generation;
    inbox_->pipe_event.reset();
    inbox_->write_busy = false;
    inbox_->write_request.reset();
    inbox_->write_done.reset();
  }
  inbox_->cv.notify_all();
  connection_->shutdown();
  {
    // Shutting down may end only the calls under way (Windows pipes), and a
    // thread may be just about to start its next one: repeated until both
    // threads have left.
    std::unique_lock lk(inbox_->m);
    while (!inbox_->cv.wait_for(lk, std::chrono::milliseconds(20),
                                [&] { return inbox_->pipe_threads == 0; })) {
      lk.unlock();
      connection_->shutdown();
      lk.lock();
    }
  }
  if (reader_.joinable()) reader_.join();
  if (writer_.joinable()) writer_.join();
  connection_.reset();
}

// --- Seams --------------------------------------------------------------------

RelayEnv RelayEnv::standard() {
  RelayEnv env;
  env.app_is_running = desktop_app_is_running;
  env.open_app = open_desktop_app;
  env.delay = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  env.pipe_side_first = [] {
    thread_local std::mt19937 gen(std::random_device{}());
    return std::bernoulli_distribution(0.5)(gen);
  };
  return env;
}

// --- Extension messages ---------------------------------------------------------

bool starts_desktop_app(const nm::NmhRequest& request) {
  switch (request.invocation.index()) {
    case 4:  // NmRequestDSecretProxy
    case 5:  // NmShowUnlock
      return true;
    case 0:  // NmRequestAccounts
      return std::get<0>(request.invocation).user_requested;
    default:
      return false;
  }
}

namespace {

using nm::BrowserSupportResponse;

// Connects when the slot is empty; false (the browser answered) when that fails.
bool reconnect_to_app(const CallbackContext& context, const nm::NmhRequest& request,
                      BrowserWriter& writer, ConnectionSlot& slot, const RelayEnv& env) {
  const bool start = !env.app_is_running() && starts_desktop_app(request);
  QV_LOG_INFO("Attempting to re-establish a connection to the Quorvane app");
  if (start) {
    if (auto opened = env.open_app(); !opened)
      QV_LOG_ERROR("Tried but failed to start the Quorvane app: {}", opened.error().text());
  }
  auto connected = env.connect(kHostClientName);
  if (start) {
    for (int attempt = 1; !connected && attempt < kReconnectAttempts; ++attempt) {
      env.delay(kReconnectPause);
      connected = env.connect(kHostClientName);
    }
    if (!connected) {
      env.delay(kReconnectPause);
      connected = env.connect(kHostClientName);  // the final attempt
    }
  }
  if (connected) {
    QV_LOG_INFO("Successfully re-established connection with the Quorvane app!");
    slot.fill(std::move(*connected));
    return true;
  }
  const AppError error(connected.error().text());
  BrowserSupportResponse answer;
  if (start) {
    QV_LOG_ERROR("Failed to re-establish connection with the Quorvane app: {}", error.text());
    answer = BrowserSupportResponse::kMainAppOpenTimeout;
  } else {
    QV_LOG_WARN(
        "Tried to re-establish connection with the Quorvane app (but it might not have been "
        "running): {}",
        error.text());
    answer = BrowserSupportResponse::kMainAppNotRunning;
  }
  respond_with_context(context, writer,
                       browser_support_answer(request.callback_id, answer, known_browser_state()));
  return false;
}

void forward_request(CallbackContext context, nm::NmhRequest request, ConnectionSlot& slot,
                     CallbackMap& callbacks) {
  // Only what set-up verified goes to the application, never the extension's own claim.
  request.custom_browser_used = std::move(context.custom_browser);
  context.custom_browser.reset();
  // The entry is made before the write, as the answer may come back before
  // the write returns; a failed write takes it out again.
  callbacks[request.callback_id] = std::move(context);
  slot.start_write(request.callback_id, nm::write_nmh_request(request));
}

}  // namespace

void handle_write_outcome(std::uint64_t callback_id, const Status<ipc::MessageCodecError>& sent,
                          BrowserWriter& writer, ConnectionSlot& slot, CallbackMap& callbacks) {
  if (sent) return;
  CallbackContext context;
  if (auto found = callbacks.find(callback_id); found != callbacks.end()) {
    context = std::move(found->second);
    callbacks.erase(found);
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

void handle_extension_message(CallbackContext context, nm::BrowserMessage message,
                              BrowserWriter& writer, ConnectionSlot& slot, CallbackMap& callbacks,
                              const RelayEnv& env) {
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
    return;
  }
  auto& request = std::get<nm::NmhRequest>(message.message);
  if (!slot.filled() && !reconnect_to_app(context, request, writer, slot, env)) return;
  forward_request(std::move(context), std::move(request), slot, callbacks);
}

void handle_app_message(const nm::AppMessage& message, BrowserWriter& writer,
                        CallbackMap& callbacks) {
  std::uint64_t callback_id = 0;
  const nm::NmhResponse* answer = nullptr;
  std::optional<nm::NmhResponse> unknown_answer;
  if (const auto* known = std::get_if<nm::NmhResponse>(&message.message)) {
    switch (known->index()) {
      case 2:
      case 3:
        send_to_browser(writer, *known);
        return;
      case 0:
        callback_id = std::get<0>(*known).callback_id;
        break;
      case 1:
        callback_id = std::get<1>(*known).callback_id;
        break;
      default:
        callback_id = std::get<4>(*known).callback_id;
        break;
    }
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
  respond_with_context(std::move(context), writer, *answer);
}

namespace {

bool is_broken_pipe(const ipc::MessageCodecError& e) {
  return e.kind() == ipc::MessageCodecErrorKind::kIo &&
         (e.io_error()->kind() == IoErrorKind::kBrokenPipe ||
          e.io_error()->kind() == IoErrorKind::kConnectionReset);
}

}  // namespace

void run_sls_communication(BrowserWriter& writer, RequestReceiver requests, CallbackContext context,
                           const RelayEnv& env) {
  const std::shared_ptr<RelayInbox> inbox = requests.inbox();
  const nm::NmBrowserState browser_state = known_browser_state();
  ConnectionSlot slot(inbox);

  QV_LOG_INFO("Starting SLS communication (attempting connection to desktop app)");
  if (auto first = env.connect(kHostClientName)) {
    slot.fill(std::move(*first));
  } else if (!first.error().is_not_running()) {
    QV_LOG_ERROR("Failed to connect to the main app: {}", first.error().text());
    send_nmh_response_to_browser(browser_state, app_quit_notification(), writer);
  }
  if (slot.filled())
    QV_LOG_INFO("Connected to the desktop app");
  else
    QV_LOG_INFO("Desktop app not running, no connection established");
  CallbackMap callbacks;

  for (;;) {
    std::optional<nm::BrowserMessage> request;
    std::optional<AppConnection::Transport::NextResult> pipe_event;
    std::optional<std::pair<std::uint64_t, Status<ipc::MessageCodecError>>> write_done;
    bool stream_ended = false;
    {
      std::unique_lock lk(inbox->m);
      // While a request is being written only the pipe side is looked at.
      inbox->cv.wait(lk, [&] {
        return inbox->write_done ||
               (!inbox->write_busy && (!inbox->requests.empty() || inbox->senders == 0)) ||
               (slot.filled() && inbox->pipe_event);
      });
      const bool request_ready =
          !inbox->write_busy && (!inbox->requests.empty() || inbox->senders == 0);
      const bool pipe_ready = slot.filled() && inbox->pipe_event.has_value();
      const bool take_pipe = pipe_ready && (!request_ready || env.pipe_side_first());
      if (inbox->write_done) {
        write_done = std::move(inbox->write_done);
        inbox->write_done.reset();
        inbox->write_busy = false;
      } else if (take_pipe) {
        pipe_event = std::move(inbox->pipe_event);
        inbox->pipe_event.reset();
      } else if (!inbox->requests.empty()) {
        request = std::move(inbox->requests.front());
        inbox->requests.pop_front();
      } else {
        stream_ended = true;
      }
    }
    if (pipe_event) inbox->cv.notify_all();  // the reader may decode the next frame

    if (write_done) {
      handle_write_outcome(write_done->first, write_done->second, writer, slot, callbacks);
      continue;
    }
    if (stream_ended) {
      QV_LOG_INFO(
          "Reached end-of-stream for receiving messages from k7x. Ending SLS communication.");
      return;
    }
    if (request) {
      handle_extension_message(context, std::move(*request), writer, slot, callbacks, env);
      continue;
    }
    auto& event = *pipe_event;
    if (event && *event) {
      handle_app_message(**event, writer, callbacks);
      continue;
    }
    if (event) {
      QV_LOG_INFO("Lost connection with desktop app. Sending AppQuit.");
    } else if (is_broken_pipe(event.error())) {
      QV_LOG_INFO("Lost connection with desktop app. Sending AppQuit.");
    } else {
      QV_LOG_ERROR("Error occurred trying to receive data from main app: {}. Sending AppQuit.",
                   codec_error_text(event.error()));
    }
    send_nmh_response_to_browser(browser_state, app_quit_notification(), writer);
    slot.empty();
  }
}

}  // namespace qv::browser_support
