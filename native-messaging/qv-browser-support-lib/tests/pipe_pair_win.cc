#include "pipe_pair.h"

#include <windows.h>

#include <atomic>
#include <string>

namespace qv::browser_support::testing {

// A pipe of this process's own, under a name no other test uses.
bool connect_pipe_pair(asio::io_context& io, platform::PipeStream& a, platform::PipeStream& b) {
  static std::atomic<int> n{0};
  const std::string name = "\\\\.\\pipe\\qv-host-lib-test-" +
                           std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++n);
  auto listener = platform::PipeListener::create(io.get_executor(), name);
  if (!listener) return false;
  if (!platform::connect_pipe(a, name)) return false;
  auto accepted = listener->accept();
  if (!accepted) return false;
  b = std::move(*accepted);
  return true;
}

}  // namespace qv::browser_support::testing
