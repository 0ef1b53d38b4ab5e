// File: qv/ipc_client/pipe_exchange.h
//
// One message to the desktop application over one of its pipes, and its whole
// answer. One exchange is one connection: open, verify the server, write every
// request frame, read answer frames up to the one flagged last, close.
//
//   auto answer = pipe_exchange(kSdkPipeName, std::move(message));
//   if (!answer) return result_code(answer.error());
//
// Threading: runs on the calling thread and blocks it until the exchange ends
// (there is no time-out). It keeps no shared state, so any number of threads
// may run exchanges at once, each on its own connection.
//
// The same exchange in two steps, for callers that must not hold a thread
// while the desktop application takes its time (or never answers):
//
//   auto pipe = open_verified_pipe(executor, kSdkPipeName);   // blocking, short
//   if (!pipe) return pipe.error();
//   auto answer = co_await async_exchange(std::move(*pipe), std::move(message));
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <string_view>

#include "qv/ipc_client/chunked_frame.h"
#include "qv/platform/pipe.h"
#include "qv/secret.h"
#include "qv/result.h"

namespace qv::ipc_client {

// The desktop application's pipe for SDK hosts.
inline constexpr std::string_view kSdkPipeName = R"(\\.\pipe\quorvane-sdk-integrations)";

// Opens `pipe_name`, refuses a server that is not the desktop application
// (kConnect, before any byte is written), sends `message` in chunked frames and
// returns the joined answer payloads. The message is released (and cleared)
// before returning, whatever the outcome.
Result<SecretBuffer, IpcErrorKind> pipe_exchange(std::string_view pipe_name, SecretBuffer message);

using PipeSocket = platform::PipeStream;

// Opens `pipe_name` on `executor` and checks its server as pipe_exchange()
// does (kConnect for either failure). Blocks for the connect and the check,
// not for the desktop application's work.
Result<PipeSocket, IpcErrorKind> open_verified_pipe(const asio::any_io_executor& executor,
                                                    std::string_view pipe_name);

// Sends `message` over a pipe from open_verified_pipe() and reads the whole
// answer, suspending instead of blocking; the pipe is closed at the end. The
// message is cleared once sent, and on every failure.
asio::awaitable<Result<SecretBuffer, IpcErrorKind>> async_exchange(PipeSocket pipe,
                                                                   SecretBuffer message);

}  // namespace qv::ipc_client
