#include "qv/ipc/pipe_exchange.h"

#include <asio/buffer.hpp>
#include <asio/error.hpp>
#include <asio/io_context.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <array>
#include <cstring>

#include "qv/ipc/verified_pipe.h"
#include "qv/platform/pipe.h"

namespace qv::ipc {
namespace {

using Socket = PipeSocket;

// Wipes the read scratch (answer bytes) however the exchange ends.
struct Wiper {
  std::span<std::uint8_t> bytes;
  ~Wiper() { secure_wipe(bytes.data(), bytes.size()); }
};

// The server end closed: a read of no bytes, however the system words it.
bool is_closed(const asio::error_code& ec) {
  return ec == asio::error::eof || ec == asio::error::connection_reset ||
         ec == asio::error::broken_pipe;
}

using Outcome = Result<SecretBuffer, IpcErrorKind>;

// What one read (`got`, or its error) made of the exchange: its outcome once
// it has ended, else none while the answer goes on.
std::optional<Outcome> after_read(AnswerAssembler& answer, const asio::error_code& ec,
                                  std::span<const std::uint8_t> got) {
  if (is_closed(ec) || (!ec && got.empty())) return Err(IpcErrorKind::kPipeClosed);
  if (ec) return Err(IpcErrorKind::kRead);
  auto done = answer.feed(got);
  if (!done) return Err(done.error());
  if (*done) return answer.take();
  return std::nullopt;
}

// Messages carry secrets: only the desktop application may receive them.
// A library is loaded by any host, so the server need not sit beside it.
const ipc::PipeServerCheck kApplicationServer{.placement = ipc::ServerPlacement::kInstallFolder};

// Writes every request frame, then reads answer frames up to the last one.
Result<SecretBuffer, IpcErrorKind> exchange_frames(platform::BlockingPipe& pipe,
                                                   SecretBuffer message) {
  // Every frame is written before the first answer byte is read.
  for (const RequestChunk& chunk : build_request_chunks(message.bytes())) {
    QV_ASSIGN_OR_RETURN(auto header, chunk.frame_header());
    if (!pipe.write_all(header, chunk.payload)) return Err(IpcErrorKind::kWrite);
  }
  message = SecretBuffer();  // wiped: only the answer leaves the exchange

  AnswerAssembler answer;
  std::array<std::uint8_t, kPipeReadSize> scratch;
  Wiper wipe_scratch{scratch};
  while (true) {
    asio::error_code ec;
    const std::size_t n = pipe.read_some(asio::buffer(scratch), ec);
    if (auto outcome = after_read(answer, ec, std::span(scratch).first(n)))
      return std::move(*outcome);
  }
}

// Every request frame in one buffer, so that a write cut short resumes at a
// byte offset.
Result<SecretBuffer, IpcErrorKind> wire_of(const SecretBuffer& message) {
  const std::vector<RequestChunk> chunks = build_request_chunks(message.bytes());
  std::size_t total = 0;
  for (const RequestChunk& chunk : chunks) total += 5 + chunk.payload.size();
  SecretBuffer wire(total);
  std::uint8_t* at = wire.data();
  for (const RequestChunk& chunk : chunks) {
    QV_ASSIGN_OR_RETURN(auto header, chunk.frame_header());
    std::memcpy(at, header.data(), header.size());
    at += header.size();
    if (!chunk.payload.empty()) std::memcpy(at, chunk.payload.data(), chunk.payload.size());
    at += chunk.payload.size();
  }
  return wire;
}

#ifndef _WIN32
// Writes what the pipe takes at once, then reads the answer while it comes
// within `patience`. Whatever is left stays for finish_exchange().
// The pipe is left non-blocking: the asynchronous rest takes it over as a
// descriptor and sets up its own mode.
void advance(BegunExchange& b, std::chrono::milliseconds patience) {
  asio::error_code ec;
  b.pipe.non_blocking(true, ec);
  if (ec) return;
  while (b.sent < b.wire.size()) {
    const std::size_t n =
        b.pipe.write_some(asio::buffer(b.wire.data() + b.sent, b.wire.size() - b.sent), ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) return;
    if (ec || n == 0) {
      b.outcome = Err(IpcErrorKind::kWrite);
      return;
    }
    b.sent += n;
  }
  const auto deadline = std::chrono::steady_clock::now() + patience;
  std::array<std::uint8_t, kPipeReadSize> scratch;
  Wiper wipe_scratch{scratch};
  while (true) {
    const std::size_t n = b.pipe.read_some(asio::buffer(scratch), ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return;
      if (!platform::wait_pipe_readable_for(b.pipe, left)) return;
      continue;
    }
    b.outcome = after_read(b.answer, ec, std::span(scratch).first(n));
    if (b.outcome) return;
  }
}

// A begun exchange's pipe belongs here until it has to wait: a context that is
// never run, so that a quick exchange costs the caller's reactor nothing (no
// registration, no wake-up of its threads when the answer arrives). One for
// the process, never destroyed: a pipe may be closed or moved on another
// thread than the one that began its exchange, however late.
asio::io_context& quiet_context() {
  static asio::io_context& io = *new asio::io_context;
  return io;
}
#endif

}  // namespace

Result<PipeSocket, IpcErrorKind> open_verified_pipe(const asio::any_io_executor& executor,
                                                    std::string_view pipe_name) {
  auto pipe = ipc::connect_verified_pipe(executor, pipe_name, kApplicationServer);
  if (!pipe) return Err(IpcErrorKind::kConnect);
  return std::move(*pipe);
}

asio::awaitable<Result<SecretBuffer, IpcErrorKind>> async_exchange(PipeSocket pipe,
                                                                   SecretBuffer message) {
  BegunExchange begun(std::move(pipe));
  if (auto wire = wire_of(message)) {
    begun.wire = std::move(*wire);
  } else {
    begun.outcome = Err(wire.error());
  }
  message = SecretBuffer();
  auto finishing = finish_exchange(std::move(begun));
  auto answer = co_await std::move(finishing);
  co_return answer;
}

Result<BegunExchange, IpcErrorKind> begin_exchange(const asio::any_io_executor& executor,
                                                   std::string_view pipe_name, SecretBuffer message,
                                                   std::chrono::milliseconds patience) {
#ifndef _WIN32
  QV_ASSIGN_OR_RETURN(Socket pipe, open_verified_pipe(quiet_context().get_executor(), pipe_name));
#else
  QV_ASSIGN_OR_RETURN(Socket pipe, open_verified_pipe(executor, pipe_name));
#endif
  BegunExchange begun(std::move(pipe), executor);
  QV_ASSIGN_OR_RETURN(begun.wire, wire_of(message));
  message = SecretBuffer();
#ifndef _WIN32
  advance(begun, patience);
#else
  (void)patience;
#endif
  return begun;
}

asio::awaitable<Result<SecretBuffer, IpcErrorKind>> finish_exchange(BegunExchange begun) {
  if (!begun.outcome && &asio::query(begun.pipe.get_executor(), asio::execution::context) !=
                            &asio::query(begun.executor, asio::execution::context)) {
    begun.pipe = platform::move_pipe_to(std::move(begun.pipe), begun.executor);
  }
  if (!begun.outcome && begun.sent < begun.wire.size()) {
    asio::error_code ec;
    auto write = asio::async_write(
        begun.pipe, asio::buffer(begun.wire.data() + begun.sent, begun.wire.size() - begun.sent),
        asio::redirect_error(asio::use_awaitable, ec));
    co_await std::move(write);
    if (ec) begun.outcome = Err(IpcErrorKind::kWrite);
  }
  begun.wire = SecretBuffer();
  std::array<std::uint8_t, kPipeReadSize> scratch;
  Wiper wipe_scratch{scratch};
  while (!begun.outcome) {
    asio::error_code ec;
    auto read = begun.pipe.async_read_some(asio::buffer(scratch),
                                           asio::redirect_error(asio::use_awaitable, ec));
    const std::size_t n = co_await std::move(read);
    begun.outcome = after_read(begun.answer, ec, std::span(scratch).first(n));
  }
  asio::error_code ignored;
  begun.pipe.close(ignored);
  co_return std::move(*begun.outcome);
}

Result<SecretBuffer, IpcErrorKind> pipe_exchange(std::string_view pipe_name, SecretBuffer message) {
  // Blocking calls only: a pipe that joins no reactor.
  auto pipe = ipc::connect_verified_blocking_pipe(pipe_name, kApplicationServer);
  if (!pipe) return Err(IpcErrorKind::kConnect);
  return exchange_frames(*pipe, std::move(message));
}

}  // namespace qv::ipc
