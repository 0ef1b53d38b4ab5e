#include "qv/ipc_client/pipe_exchange.h"

#include <asio/buffer.hpp>
#include <asio/error.hpp>
#include <asio/io_context.hpp>

#include <algorithm>
#include <array>

#include "qv/ipc/pipe_server_check.h"
#include "qv/platform/pipe.h"

namespace qv::ipc_client {
namespace {

using Socket = platform::PipeStream;

// The server end closed: a read of no bytes, however the system words it.
bool is_closed(const asio::error_code& ec) {
  return ec == asio::error::eof || ec == asio::error::connection_reset ||
         ec == asio::error::broken_pipe;
}

// Writes the frame header and then the payload, gathered into as few writes
// as the pipe accepts.
Status<IpcErrorKind> write_frame(Socket& pipe, std::span<const std::uint8_t> header,
                                 std::span<const std::uint8_t> payload) {
  while (!header.empty() || !payload.empty()) {
    const std::array<asio::const_buffer, 2> pieces = {asio::buffer(header.data(), header.size()),
                                                      asio::buffer(payload.data(), payload.size())};
    asio::error_code ec;
    // Asio sends with MSG_NOSIGNAL: a closed peer is an error, not SIGPIPE.
    std::size_t n = pipe.write_some(pieces, ec);
    if (ec || n == 0) return Err(IpcErrorKind::kWrite);
    const std::size_t from_header = std::min(n, header.size());
    header = header.subspan(from_header);
    payload = payload.subspan(n - from_header);
  }
  return {};
}

// Writes every request frame, then reads answer frames up to the last one.
Result<SecretBuffer, IpcErrorKind> exchange_frames(Socket& pipe, SecretBuffer message) {
  // Every frame is written before the first answer byte is read.
  for (const RequestChunk& chunk : build_request_chunks(message.bytes())) {
    QV_ASSIGN_OR_RETURN(auto header, chunk.frame_header());
    QV_TRY(write_frame(pipe, header, chunk.payload));
  }
  message = SecretBuffer();  // wiped: only the answer leaves the exchange

  AnswerAssembler answer;
  std::array<std::uint8_t, kPipeReadSize> scratch;
  struct Wiper {
    std::span<std::uint8_t> bytes;
    ~Wiper() { secure_wipe(bytes.data(), bytes.size()); }
  } wipe_scratch{scratch};
  while (true) {
    asio::error_code ec;
    const std::size_t n = pipe.read_some(asio::buffer(scratch), ec);
    if (is_closed(ec) || (!ec && n == 0)) return Err(IpcErrorKind::kPipeClosed);
    if (ec) return Err(IpcErrorKind::kRead);
    QV_ASSIGN_OR_RETURN(bool done, answer.feed(std::span(scratch).first(n)));
    if (done) return answer.take();
  }
}

}  // namespace

Result<SecretBuffer, IpcErrorKind> pipe_exchange(std::string_view pipe_name, SecretBuffer message) {
  asio::io_context io;
  Socket pipe(io);
  if (!platform::connect_pipe(pipe, pipe_name)) return Err(IpcErrorKind::kConnect);
  // Messages carry secrets: only the desktop application may receive them.
  // A library is loaded by any host, so the server need not sit beside it.
  if (!ipc::verify_pipe_server(pipe, {.placement = ipc::ServerPlacement::kInstallFolder})) {
    return Err(IpcErrorKind::kConnect);
  }
  auto answer = exchange_frames(pipe, std::move(message));
  asio::error_code ignored;
  pipe.close(ignored);
  return answer;
}

}  // namespace qv::ipc_client
