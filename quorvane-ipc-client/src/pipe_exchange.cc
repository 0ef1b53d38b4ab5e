#include "qv/ipc_client/pipe_exchange.h"

#include <asio/buffer.hpp>
#include <asio/error.hpp>
#include <asio/io_context.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <array>

#include "qv/ipc/pipe_server_check.h"
#include "qv/platform/pipe.h"

namespace qv::ipc_client {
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

// Writes the frame header and then the payload, gathered into as few writes
// as the pipe accepts.
Status<IpcErrorKind> write_frame(platform::BlockingPipe& pipe, std::span<const std::uint8_t> header,
                                 std::span<const std::uint8_t> payload) {
  while (!header.empty() || !payload.empty()) {
    const std::array<asio::const_buffer, 2> pieces = {asio::buffer(header.data(), header.size()),
                                                      asio::buffer(payload.data(), payload.size())};
    asio::error_code ec;
    // A closed peer is an error, not SIGPIPE.
    std::size_t n = pipe.write_some(pieces, ec);
    if (ec || n == 0) return Err(IpcErrorKind::kWrite);
    const std::size_t from_header = std::min(n, header.size());
    header = header.subspan(from_header);
    payload = payload.subspan(n - from_header);
  }
  return {};
}

// Writes every request frame, then reads answer frames up to the last one.
Result<SecretBuffer, IpcErrorKind> exchange_frames(platform::BlockingPipe& pipe,
                                                   SecretBuffer message) {
  // Every frame is written before the first answer byte is read.
  for (const RequestChunk& chunk : build_request_chunks(message.bytes())) {
    QV_ASSIGN_OR_RETURN(auto header, chunk.frame_header());
    QV_TRY(write_frame(pipe, header, chunk.payload));
  }
  message = SecretBuffer();  // wiped: only the answer leaves the exchange

  AnswerAssembler answer;
  std::array<std::uint8_t, kPipeReadSize> scratch;
  Wiper wipe_scratch{scratch};
  while (true) {
    asio::error_code ec;
    const std::size_t n = pipe.read_some(asio::buffer(scratch), ec);
    if (is_closed(ec) || (!ec && n == 0)) return Err(IpcErrorKind::kPipeClosed);
    if (ec) return Err(IpcErrorKind::kRead);
    QV_ASSIGN_OR_RETURN(bool done, answer.feed(std::span(scratch).first(n)));
    if (done) return answer.take();
  }
}

// exchange_frames() without blocking. Calls stay out of co_await expressions:
// the compiler in use may destroy temporaries of such an expression twice.
asio::awaitable<Result<SecretBuffer, IpcErrorKind>> async_frames(Socket& pipe,
                                                                 SecretBuffer& message) {
  for (const RequestChunk& chunk : build_request_chunks(message.bytes())) {
    auto header = chunk.frame_header();
    if (!header) co_return Err(header.error());
    const std::array<asio::const_buffer, 2> pieces = {
        asio::buffer(header->data(), header->size()),
        asio::buffer(chunk.payload.data(), chunk.payload.size())};
    asio::error_code ec;
    auto write = asio::async_write(pipe, pieces, asio::redirect_error(asio::use_awaitable, ec));
    co_await std::move(write);
    if (ec) co_return Err(IpcErrorKind::kWrite);
  }
  message = SecretBuffer();

  AnswerAssembler answer;
  std::array<std::uint8_t, kPipeReadSize> scratch;
  Wiper wipe_scratch{scratch};
  while (true) {
    asio::error_code ec;
    auto read =
        pipe.async_read_some(asio::buffer(scratch), asio::redirect_error(asio::use_awaitable, ec));
    const std::size_t n = co_await std::move(read);
    if (is_closed(ec) || (!ec && n == 0)) co_return Err(IpcErrorKind::kPipeClosed);
    if (ec) co_return Err(IpcErrorKind::kRead);
    auto done = answer.feed(std::span(scratch).first(n));
    if (!done) co_return Err(done.error());
    if (*done) co_return answer.take();
  }
}

}  // namespace

Result<PipeSocket, IpcErrorKind> open_verified_pipe(const asio::any_io_executor& executor,
                                                    std::string_view pipe_name) {
  Socket pipe(executor);
  if (!platform::connect_pipe(pipe, pipe_name)) return Err(IpcErrorKind::kConnect);
  // Messages carry secrets: only the desktop application may receive them.
  // A library is loaded by any host, so the server need not sit beside it.
  if (!ipc::verify_pipe_server(pipe, {.placement = ipc::ServerPlacement::kInstallFolder})) {
    return Err(IpcErrorKind::kConnect);
  }
  return pipe;
}

asio::awaitable<Result<SecretBuffer, IpcErrorKind>> async_exchange(PipeSocket pipe,
                                                                   SecretBuffer message) {
  auto frames = async_frames(pipe, message);
  auto answer = co_await std::move(frames);
  message = SecretBuffer();
  asio::error_code ignored;
  pipe.close(ignored);
  co_return answer;
}

Result<SecretBuffer, IpcErrorKind> pipe_exchange(std::string_view pipe_name, SecretBuffer message) {
  // Blocking calls only: a pipe that joins no reactor.
  auto pipe = platform::BlockingPipe::connect(pipe_name);
  if (!pipe) return Err(IpcErrorKind::kConnect);
  // As open_verified_pipe() checks it.
  if (!ipc::verify_pipe_server(*pipe, {.placement = ipc::ServerPlacement::kInstallFolder})) {
    return Err(IpcErrorKind::kConnect);
  }
  return exchange_frames(*pipe, std::move(message));
}

}  // namespace qv::ipc_client
