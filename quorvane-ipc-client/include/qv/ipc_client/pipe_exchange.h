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
#pragma once

#include <string_view>

#include "qv/ipc_client/chunked_frame.h"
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

}  // namespace qv::ipc_client
