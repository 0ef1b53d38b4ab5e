// A connected pair of pipe ends in one process, for tests that play both
// the host and the desktop application.
#pragma once

#include <asio/io_context.hpp>

#include "qv/platform/pipe.h"

namespace qv::browser_support::testing {

// `a` and `b` become the two ends of one connection; false when no pair
// could be made.
bool connect_pipe_pair(asio::io_context& io, platform::PipeStream& a, platform::PipeStream& b);

}  // namespace qv::browser_support::testing
