// Quorvane-BrowserSupport: the native-messaging host that a browser starts for
// the Quorvane extension. Frames from the extension arrive on standard input
// and answers leave on standard output; requests are relayed to the desktop
// application over its verified per-session pipe. The arguments name the
// calling extension's origin; there are no options.
#include <asio/io_context.hpp>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qv/browser_support/answers.h"
#include "qv/browser_support/app_pipe.h"
#include "qv/browser_support/browser_task.h"
#include "qv/browser_support/errors.h"
#include "qv/browser_support/relay.h"
#include "qv/platform/process_heap.h"
#include "qv/browser_support/settings.h"
#include "qv/browser_support/setup.h"
#include "qv/browser_support/verification.h"
#include "qv/crypto/library.h"
#include "qv/log/log.h"
#include "qv/log/logger.h"
#include "qv/startup/housekeeping.h"
#include "qv/startup/protection.h"

namespace {

namespace bs = qv::browser_support;

constexpr const char* kProgramName = "Quorvane-BrowserSupport";
constexpr const char* kVersion = "8.12.28";
constexpr const char* kChannel = "production";
constexpr std::uint32_t kBuildNumber = 81228025;

std::string banner() {
  return std::string(kProgramName) + " " + kVersion + " " + kChannel + " build no. " +
         std::to_string(kBuildNumber);
}

std::optional<std::filesystem::path> log_directory() {
  auto base = bs::local_app_data_dir();
  if (!base) return std::nullopt;
  return *base / "Quorvane" / "logs" / "BrowserSupport";
}

void log_panic(const qv::log::PanicInfo& panic) {
  if (qv::log::max_level() == qv::log::Level::kOff) return;
  std::string trace;
  for (const auto& frame : bs::Backtrace::capture().frames) trace += "\n" + frame;
  QV_LOG_ERROR("Panic: {}{}", bs::panic_description(panic), trace);
}

int run_host() {
  qv::log::LogConfig config;
  config.default_level = qv::log::Level::kInfo;
  config.base_name = "Quorvane";
  config.log_dir = log_directory();
  static qv::log::LogHandle logger = qv::log::init_logger(config);
  qv::log::set_thread_name("main");
  qv::log::set_panic_hook(log_panic);
  qv::startup::startup_housekeeping(std::nullopt);
  qv::startup::protect_process_memory();
  if (qv::log::level_enabled(qv::log::Level::kInfo)) QV_LOG_INFO("Starting {}.", banner());

  // The relay's one event loop; it runs on this thread once set-up is done.
  static asio::io_context io;
  auto [sender, receiver] = bs::request_channel(io.get_executor());
  // The relay learns at once when the browser closes our input, also while
  // it holds the last frames back.
  auto reader = bs::standard_input_reader(sender.input_end_notice());
  std::thread([reader = std::move(reader), sender = std::move(sender)]() mutable {
    qv::log::set_thread_name("browser-messages");
    auto env = bs::BrowserTaskEnv::standard();
#if QV_TEST_MACHINE
    // Test builds only: the partner service's two limits, so that a silent
    // service can be tested without waiting a minute.
    if (const char* ms = std::getenv("QV_TEST_PARTNER_LIMIT_MS")) {
      env.partner_limits.send = std::chrono::milliseconds(std::atoi(ms));
      env.partner_limits.reply = std::chrono::milliseconds(std::atoi(ms));
    }
#endif
    // A panic ends this task only: its end of the channel is released, which
    // the relay sees as the end of the browser's requests.
    qv::log::run_task(
        [&] { bs::browser_message_handler(std::move(reader), std::move(sender), env); });
    sender.close();
  }).detach();

  bs::SetupEnv setup_env{.make_writer = bs::BrowserWriter::for_stdout,
                         .wait_for_browser_task_end = [&] { receiver.discard_until_end(io); }};
  auto setup = bs::set_up_browser_connection(setup_env);
  if (!setup) {
    if (qv::log::level_enabled(qv::log::Level::kError))
      QV_LOG_ERROR("{}", bs::top_level_report(setup.error()));
    bs::exit_process(1);
  }
  if (!setup->writer) {
    // The browser closed our input while set-up waited for an authorization.
    QV_LOG_INFO("browser message handler ended while waiting; exiting");
    bs::exit_process(0);
  }
  bs::run_sls_communication(io, *setup->writer, std::move(receiver), setup->context);
  if (qv::log::level_enabled(qv::log::Level::kInfo)) QV_LOG_INFO("Shutting down {}.", banner());
  bs::exit_process(0);
}

}  // namespace

int main(int argc, char** argv) {
  // The host's few threads hand frames to one another: in few arenas, what one
  // frees another reuses, where an arena per thread would keep pages of each.
  // Two, as the server's image is verified beside the browser: in one arena
  // the two checks would take turns at its lock.
  qv::platform::limit_heap_arenas(2);
  // Every relayed frame allocates and frees buffers of its size, the body on
  // one thread and freed on another: kept, the freed pages serve the next
  // frame instead of being faulted in afresh (two page faults per frame
  // otherwise). 4 MiB holds the buffers of the frames in flight at the
  // largest size the host writes.
  qv::platform::keep_freed_heap(std::size_t{4} << 20);
  // The host's only cryptography is its signature checks, on OpenSSL's
  // built-in algorithms. Its configuration file, which the environment may
  // name, would add start-up time and could add providers from outside the
  // install, so it is never read. Nothing here prints OpenSSL's error texts,
  // so their tables are not loaded either: that costs a hash table of a few
  // thousand strings at every start. Nor is the legacy table of cipher names
  // filled, which the first fetch would copy into the provider's name map
  // (half a millisecond): ciphers are fetched from the provider, and what
  // reads that table (encrypted PEM, decryption, password-based keys) is
  // never used by a host that only checks signatures, and would fail.
  qv::crypto::start_library_without_configuration();
  // The desktop application's image is verified while the logger starts and
  // the browser is verified, for the pipe's server check to take the verdict.
  // That logs nothing and touches no pipe: the steps keep their order.
  bs::start_server_image_check();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  bs::set_process_arguments(std::move(args));
  // An exception escaping the main task is a panic of the main thread: logged,
  // then the abnormal end.
  int code = 1;
  if (!qv::log::run_task([&] { code = run_host(); })) std::abort();
  return code;
}
