// File: qv/ipc/verified_pipe.h
//
// The verified pipe client: connects to a desktop application's pipe and
// hands the connection out only once its server has passed the whole check
// (qv/ipc/pipe_server_check.h). Nothing is written to a server before it
// passed, and nothing it wrote meanwhile reaches the caller unless it passed:
// a failed connection is closed with its unread bytes.
//
//   auto pipe = qv::ipc::connect_verified_pipe(
//       io.get_executor(), R"(\\.\pipe\Quorvane-1-Client)",
//       {.placement = qv::ipc::ServerPlacement::kInstallFolder});
//   if (!pipe) fail(qv::ipc::debug_text(pipe.error()));  // "Connect(...)" or the check's text
//   asio::write(*pipe, request);
#pragma once

#include <asio/any_io_executor.hpp>

#include <string>
#include <string_view>
#include <variant>

#include "qv/ipc/pipe_server_check.h"
#include "qv/platform/pipe.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::ipc {

// Why no connection was handed out: the pipe could not be opened (no server
// listens, a malformed name, ...), or its server failed the check.
using VerifiedPipeError = std::variant<WindowsError, PeerVerificationError>;
// "Connect(<Windows error>)" or the check's debug text.
std::string debug_text(const VerifiedPipeError& e);

// Connects (blocking) and checks the server; the stream is on `executor`.
Result<platform::PipeStream, VerifiedPipeError> connect_verified_pipe(
    const asio::any_io_executor& executor, std::string_view pipe_name,
    const PipeServerCheck& check);
// The same for a caller that only blocks on the pipe (platform::BlockingPipe).
Result<platform::BlockingPipe, VerifiedPipeError> connect_verified_blocking_pipe(
    std::string_view pipe_name, const PipeServerCheck& check);

}  // namespace qv::ipc
