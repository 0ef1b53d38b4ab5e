#include "qv/ipc_client/pipe_exchange.h"

#include <asio/buffer.hpp>
#include <asio/error.hpp>
#include <asio/io_context.hpp>
#include <asio/local/stream_protocol.hpp>

#include <array>

#include "server_check.h"
#include "qv/platform/pipe.h"

namespace qv::ipc_client {
namespace {

using Socket = asio::local::stream_protocol::socket;

// The server end closed: a read of no bytes, however the system words it.
bool is_closed(const asio::error_code& ec) {
  return ec == asio::error::eof || ec == asio::error::connection_reset ||
         ec == asio::error::broken_pipe;
}

Status<IpcErrorKind> write_all(Socket& pipe, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    asio::error_code ec;
    // Asio sends with MSG_NOSIGNAL: a closed peer is an error, not SIGPIPE.
    const std::size_t n = pipe.write_some(asio::buffer(bytes.data(), bytes.size()), ec);
    if (ec || n == 0) return Err(IpcErrorKind::kWrite);
    bytes = bytes.subspan(n);
  }
  return {};
}

}  // namespace

Result<SecretBuffer, IpcErrorKind> exchange_frames(Socket& pipe, SecretBuffer message) {
  std::vector<SecretBuffer> bodies = build_request_chunks(message.bytes());
  message = SecretBuffer();  // the chunks hold the only copy now
  for (auto& body : bodies) {
    QV_ASSIGN_OR_RETURN(SecretBuffer frame, encode_frame(body.bytes()));
    body = SecretBuffer();
    QV_TRY(write_all(pipe, frame.bytes()));
  }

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

Result<SecretBuffer, IpcErrorKind> pipe_exchange(std::string_view pipe_name, SecretBuffer message) {
  asio::io_context io;
  Socket pipe(io);
  if (!platform::connect_pipe(pipe, pipe_name)) return Err(IpcErrorKind::kConnect);
  // Messages carry secrets: only the desktop application may receive them.
  if (!verify_pipe_server(pipe)) return Err(IpcErrorKind::kConnect);
  auto answer = exchange_frames(pipe, std::move(message));
  asio::error_code ignored;
  pipe.close(ignored);
  return answer;
}

}  // namespace qv::ipc_client
