// A stand-in pipe server for peer-verification tests: listens on the pipe
// name given as its argument, prints "ready" once it accepts connections,
// greets each client with "hello\n", keeps every connection open, and ends
// when its standard input closes.
//
//   qv-standin-pipe-server --idle             prints "ready", waits for input to close
//   qv-standin-pipe-server --impostor PIPE EXE
//   qv-standin-pipe-server --impostor-hangup PIPE EXE
// An impostor listens on PIPE and forks: the child serves every connection
// while the parent runs EXE --idle, so the process that set up the pipe
// runs a genuine image but never holds a connection. With --impostor-hangup
// the child closes each connection once its greeting is written.
#include <unistd.h>

#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/write.hpp>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "qv/platform/pipe.h"

namespace {

// Connections stay open until the server ends, as a serving process holds them.
std::vector<std::shared_ptr<qv::platform::PipeStream>>& connections() {
  static std::vector<std::shared_ptr<qv::platform::PipeStream>> all;
  return all;
}

void accept_next(qv::platform::PipeListener& listener, bool hang_up) {
  listener.async_accept([&listener, hang_up](std::error_code ec, qv::platform::PipeStream client) {
    if (ec) return;
    auto socket = std::make_shared<qv::platform::PipeStream>(std::move(client));
    if (!hang_up) connections().push_back(socket);
    static const char kHello[] = "hello\n";
    asio::async_write(*socket, asio::buffer(kHello, sizeof kHello - 1),
                      [socket, hang_up](std::error_code, std::size_t) {
                        std::error_code ignored;
                        if (hang_up) socket->close(ignored);
                      });
    accept_next(listener, hang_up);
  });
}

constexpr const char* kUsage =
    "usage: qv-standin-pipe-server PIPE-NAME\n"
    "       qv-standin-pipe-server --idle\n"
    "       qv-standin-pipe-server --impostor PIPE-NAME EXE\n"
    "       qv-standin-pipe-server --impostor-hangup PIPE-NAME EXE\n"
    "       qv-standin-pipe-server --help\n"
    "Listens on PIPE-NAME, prints \"ready\", greets each client with \"hello\" and\n"
    "ends when its standard input ends; --idle only waits; an impostor serves\n"
    "from a child while it runs EXE --idle itself.\n";

}  // namespace

int main(int argc, char** argv) {
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (argc == 2 && (first == "--help" || first == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const bool idle = argc == 2 && first == "--idle";
  const bool hang_up = argc == 4 && first == "--impostor-hangup";
  const bool impostor = hang_up || (argc == 4 && first == "--impostor");
  if (!idle && !impostor && (argc != 2 || first.starts_with("-") || first.empty())) {
    if (first.starts_with("-"))
      std::fprintf(stderr, "qv-standin-pipe-server: unknown option \"%s\"\n%s", argv[1], kUsage);
    else
      std::fprintf(stderr, "qv-standin-pipe-server: one pipe name is needed\n%s", kUsage);
    return 2;
  }
  asio::io_context io;
  std::optional<qv::platform::PipeListener> listener;
  if (!idle) {
    auto created = qv::platform::PipeListener::create(io.get_executor(), argv[impostor ? 2 : 1]);
    if (!created) {
      std::printf("error %s\n", qv::platform::fmt_windows_error(created.error()).c_str());
      return 1;
    }
    listener.emplace(std::move(*created));
  }
  if (impostor) {
    io.notify_fork(asio::io_context::fork_prepare);
    const pid_t child = ::fork();
    if (child < 0) return 1;
    if (child > 0) {
      // The listening socket stays open across exec, as a careless program
      // would leave it; the genuine image never touches it.
      ::execl(argv[3], argv[3], "--idle", static_cast<char*>(nullptr));
      std::printf("error exec\n");
      return 1;
    }
    io.notify_fork(asio::io_context::fork_child);
  }
  if (listener) accept_next(*listener, hang_up);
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
  // The impostor's child stays quiet: the parent's image says "ready".
  if (!impostor) std::printf("ready\n");
  std::fflush(stdout);
  io.run();
  connections().clear();  // before the context they belong to
  return 0;
}
