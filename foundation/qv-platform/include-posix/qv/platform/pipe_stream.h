// File: qv/platform/pipe_stream.h (POSIX back end)
//
// The connected pipe end of this back end: a Unix stream socket. Callers
// include qv/platform/pipe.h, which names it `PipeStream`.
#pragma once

#include <asio/local/stream_protocol.hpp>
#include <chrono>

namespace qv::platform {

using PipeStream = asio::local::stream_protocol::socket;

// Waits at most `patience` until bytes can be read or the pipe has ended;
// false when the time ran out or the wait failed. Only this back end waits
// on a pipe with a bound.
bool wait_pipe_readable_for(PipeStream& pipe, std::chrono::milliseconds patience);

}  // namespace qv::platform
