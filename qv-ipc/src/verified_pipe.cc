/*
 * Connects to a pipe and has verify_pipe_server() pass its server before the caller gets it, as an
 * asynchronous stream or a blocking pipe, with either stage's failure in one error variant.
 */
#include "qv/ipc/verified_pipe.h"

namespace qv::ipc {

std::string debug_text(const VerifiedPipeError& e) {
  // The alternative held tells which stage failed: WindowsError for connecting,
  // PeerVerificationError for the server check.
  if (const auto* connect = std::get_if<WindowsError>(&e))
    return "Connect(" + platform::fmt_windows_error(*connect) + ")";
  return debug_text(std::get<PeerVerificationError>(e));
}

Result<platform::PipeStream, VerifiedPipeError> connect_verified_pipe(
    const asio::any_io_executor& executor, std::string_view pipe_name,
    const PipeServerCheck& check) {
  platform::PipeStream pipe(executor);
  if (auto connected = platform::connect_pipe(pipe, pipe_name); !connected)
    return Err(VerifiedPipeError(std::move(connected).error()));
  // A refused server's connection is closed here, unread, when `pipe` goes.
  if (auto checked = verify_pipe_server(pipe, check); !checked)
    return Err(VerifiedPipeError(std::move(checked).error()));
  return pipe;
}

Result<platform::BlockingPipe, VerifiedPipeError> connect_verified_blocking_pipe(
    std::string_view pipe_name, const PipeServerCheck& check) {
  auto pipe = platform::BlockingPipe::connect(pipe_name);
  if (!pipe) return Err(VerifiedPipeError(std::move(pipe).error()));
  // On refusal the local pipe is destroyed before any request could be written to it.
  if (auto checked = verify_pipe_server(*pipe, check); !checked)
    return Err(VerifiedPipeError(std::move(checked).error()));
  return std::move(*pipe);
}

}  // namespace qv::ipc
