// quorvane-mcp: the MCP server that an AI assistant starts. It serves the
// Model Context Protocol on its standard streams until the input ends and
// sends every tool request to the desktop application over its MCP pipe.
// Arguments are ignored.
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/this_coro.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qv/executor/blocking.h"
#include "qv/install/launch.h"
#include "qv/ipc/pipe_exchange.h"
#include "qv/log/log.h"
#include "qv/log/logger.h"
#include "qv/mcp/service.h"
#include "qv/platform/known_folders.h"
#include "qv/platform/process_heap.h"
#include "qv/startup/housekeeping.h"

namespace {

std::optional<std::filesystem::path> mcp_log_folder() {
  std::filesystem::path base;
  if (auto known = qv::platform::known_folder(qv::platform::kFolderLocalAppData)) {
    base = *known;
  } else if (const char* env = std::getenv("LOCALAPPDATA")) {
    base = env;
  } else {
    return std::nullopt;
  }
  return base / "Quorvane" / "logs" / "MCP";
}

// One exchange with the desktop application. Connecting, checking the
// server, writing and a short wait for the answer are blocking but short, and
// run on the blocking pool: a quick answer comes back with them. A longer wait,
// which lasts as long as the application takes (with no limit), suspends the
// call instead of holding a pool thread. An application that never answers
// thus keeps only its connections, and later calls still reach one that works,
// however many calls hang.
constexpr std::chrono::milliseconds kAnswerPatience{2};

asio::awaitable<std::optional<qv::SecretBuffer>> exchange(qv::executor::BlockingPool& pool,
                                                          std::string pipe_name,
                                                          qv::SecretBuffer request) {
  using Begun = qv::Result<qv::ipc::BegunExchange, qv::ipc::IpcErrorKind>;
  auto executor = co_await asio::this_coro::executor;
  // A pipe whose exchange ended within its start is closed with the job, once
  // the call has gone on from its answer (see run_blocking_named()): the
  // close, which wakes the application's end, comes after the answer is out.
  auto begin = [executor, name = std::move(pipe_name), bytes = std::move(request),
                spent = std::optional<qv::ipc::PipeSocket>()]() mutable {
    Begun begun = qv::ipc::begin_exchange(executor, name, std::move(bytes), kAnswerPatience);
    if (begun && begun->outcome) spent.emplace(std::move(begun->pipe));
    return begun;
  };
  // Calls are kept out of co_await expressions: the compiler in use may
  // destroy temporaries of such an expression twice.
  auto beginning = qv::executor::run_blocking_named<Begun>(pool, "mcp-ipc-send", std::move(begin));
  Begun begun = co_await std::move(beginning);
  if (!begun) co_return std::nullopt;
  auto finishing = qv::ipc::finish_exchange(std::move(*begun));
  auto answer = co_await std::move(finishing);
  if (!answer) co_return std::nullopt;
  co_return std::move(*answer);
}

// The start-up chores as this program runs them: the MSI line's policy
// answers read whatever is logged, and the install location looked up.
constexpr qv::startup::StartupOptions kStartup{.msi_answers_only_when_logged = false,
                                               .look_up_install_location = true};

// Starts the desktop application beside this program, without arguments.
bool launch() {
  QV_LOG_INFO("qv-qvh-launcher -- launching Quorvane desktop app");
  auto app = qv::install::find_desktop_app();
  if (!app) {
    QV_LOG_ERROR("qv-qvh-launcher -- could not find Quorvane to launch");
    return false;
  }
  QV_LOG_INFO("qv-qvh-launcher -- spawning Quorvane from path lookup");
  auto started = qv::install::start_desktop_app(*app, {});
  if (!started) {
    using Kind = qv::install::StartFailure::Kind;
    switch (started.error().kind) {
      case Kind::kNotStarted:
        QV_LOG_ERROR("qv-qvh-launcher -- failed to spawn Quorvane process");
        break;
      case Kind::kExited:
        QV_LOG_ERROR("qv-qvh-launcher -- Quorvane exited immediately with code {}",
                     started.error().exit_code);
        break;
      case Kind::kStatusUnknown:
        QV_LOG_ERROR("qv-qvh-launcher -- failed to check spawned Quorvane process status");
        break;
    }
    return false;
  }
  QV_LOG_INFO("qv-qvh-launcher -- Quorvane spawned successfully");
  return true;
}

int mcp_main() {
  // Every tool call allocates and frees buffers of its answer's size (the
  // desktop's answer, the records, the result): kept, the freed pages serve
  // the next call instead of being faulted in afresh. 4 MiB holds those of
  // an answer of some ten thousand Environments.
  qv::platform::keep_freed_heap(std::size_t{4} << 20);
  qv::log::LogConfig config;
  config.default_level = qv::log::Level::kInfo;
  config.base_name = "Quorvane";
  config.log_dir = mcp_log_folder();
  qv::log::LogHandle logger = qv::log::init_logger(config);
  QV_LOG_INFO("quorvane-mcp started");
  // Its outcome changes nothing here: every chore logs its own problems.
  qv::startup::run_startup(kStartup, std::nullopt);

  // The runtime: a pool for blocking work, and two workers for the reactor:
  // the steps of a handler that follow an answer that took long or a retry's
  // timer. Every other step runs on the thread that already has its input
  // (the reader, the pool thread with the answer), so more workers would only
  // wait; the second covers one that is busy (a large answer).
  asio::io_context io;
  auto work = asio::make_work_guard(io);
  constexpr unsigned workers = 2;
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < workers; ++i) threads.emplace_back([&io] { io.run(); });
  qv::executor::BlockingPool blocking;

  auto client = std::make_shared<qv::mcp::McpPipeClient>(
      [&blocking](std::string pipe_name, qv::SecretBuffer request) {
        return exchange(blocking, std::move(pipe_name), std::move(request));
      },
      launch);
  auto service = qv::mcp::build_tool_router(client);
  qv::mcp::rpc::Server server(io.get_executor(), *service, /*in_fd=*/0, /*out_fd=*/1);
  auto served = server.serve();
  if (!served) {
    std::fprintf(stderr, "Error: %s\n", qv::mcp::rpc::debug_form(served.error()).c_str());
    std::fflush(stderr);
    logger = qv::log::LogHandle();
    // Handlers may still wait on the desktop application: end without them.
    std::_Exit(1);
  }
  // A line that ended the input is named on standard error: the log keeps to
  // the program's own lines, and the line is not the client's closing.
  if (auto why = qv::mcp::rpc::describe(*served)) {
    std::fprintf(stderr, "%s\n", why->c_str());
    std::fflush(stderr);
  }
  QV_LOG_INFO("quorvane-mcp shutting down");
  logger = qv::log::LogHandle();
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace

int main() {
  // A client that closes our output makes writes fail instead of ending us
  // (Windows has no such signal: writes fail there anyway).
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
  return mcp_main();
}
