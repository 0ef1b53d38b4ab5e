// File: qv/ipc/pipe_exchange.h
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

#include <chrono>
#include <optional>
#include <string_view>

#include "qv/ipc/chunked_frame.h"
#include "qv/platform/pipe.h"
#include "qv/secret.h"
#include "qv/result.h"

namespace qv::ipc {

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

// An exchange begun on the calling thread: opened and checked as
// open_verified_pipe() does, the request written as far as the pipe takes it
// at once, and the answer read as far as it came within a short wait. Saves
// the caller a hand-off to its reactor when the application answers quickly,
// while one that takes its time holds the thread no longer than the wait. The
// pipe joins `executor`'s reactor only then, when the rest has to wait there.
//
//   auto begun = begin_exchange(executor, kSdkPipeName, std::move(message), 1ms);  // blocking
//   if (!begun) return begun.error();
//   auto answer = co_await finish_exchange(std::move(*begun));  // at once if it is there
struct BegunExchange {
  explicit BegunExchange(PipeSocket p) : pipe(std::move(p)), executor(pipe.get_executor()) {}
  BegunExchange(PipeSocket p, asio::any_io_executor waits_on)
      : pipe(std::move(p)), executor(std::move(waits_on)) {}
  PipeSocket pipe;
  asio::any_io_executor executor;  // the pipe joins its reactor only when it has to wait
  SecretBuffer wire;               // every request frame, in order
  std::size_t sent = 0;            // bytes of `wire` already written
  AnswerAssembler answer;
  std::optional<Result<SecretBuffer, IpcErrorKind>> outcome;  // once the exchange ended
};

// Where the back end cannot wait with a time-out (Windows), only opens and
// checks: the rest is left to finish_exchange(). The message is cleared.
Result<BegunExchange, IpcErrorKind> begin_exchange(const asio::any_io_executor& executor,
                                                   std::string_view pipe_name, SecretBuffer message,
                                                   std::chrono::milliseconds patience);

// Writes what is left of the request and reads the rest of the answer,
// suspending instead of blocking; the pipe is closed at the end.
asio::awaitable<Result<SecretBuffer, IpcErrorKind>> finish_exchange(BegunExchange begun);

}  // namespace qv::ipc
