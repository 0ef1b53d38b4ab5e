/*
 * Joins two streams that are not yet open through a socket pair, needing no name or listener.
 */
#include "pipe_pair.h"

#include <asio/local/connect_pair.hpp>

namespace qv::browser_support::testing {

bool connect_pipe_pair(asio::io_context&, platform::PipeStream& a, platform::PipeStream& b) {
  asio::error_code ec;
  asio::local::connect_pair(a, b, ec);
  return !ec;
}

}  // namespace qv::browser_support::testing
