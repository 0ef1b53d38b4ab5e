// A stand-in pipe server for peer-verification tests: listens on the pipe
// name given as its argument, prints "ready" once it accepts connections,
// greets each client with "hello\n", and ends when its standard input closes.
#include <unistd.h>

#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/write.hpp>
#include <cstdio>
#include <functional>
#include <memory>

#include "qv/platform/pipe.h"

namespace {

void accept_next(qv::platform::PipeListener& listener) {
  auto socket = std::make_shared<asio::local::stream_protocol::socket>(
      listener.acceptor().get_executor());
  listener.acceptor().async_accept(*socket, [&listener, socket](std::error_code ec) {
    if (ec) return;
    static const char kHello[] = "hello\n";
    asio::async_write(*socket, asio::buffer(kHello, sizeof kHello - 1),
                      [socket](std::error_code, std::size_t) {});
    accept_next(listener);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PIPE-NAME\n", argv[0]);
    return 2;
  }
  asio::io_context io;
  auto listener = qv::platform::PipeListener::create(io.get_executor(), argv[1]);
  if (!listener) {
    std::printf("error %s\n", qv::platform::fmt_windows_error(listener.error()).c_str());
    return 1;
  }
  accept_next(*listener);
  asio::posix::stream_descriptor in(io, ::dup(STDIN_FILENO));
  char byte = 0;
  std::function<void(std::error_code, std::size_t)> on_input;
  on_input = [&](std::error_code ec, std::size_t) {
    if (ec) {
      io.stop();
      return;
    }
    in.async_read_some(asio::buffer(&byte, 1), on_input);
  };
  in.async_read_some(asio::buffer(&byte, 1), on_input);
  std::printf("ready\n");
  std::fflush(stdout);
  io.run();
  return 0;
}
