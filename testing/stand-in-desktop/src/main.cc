// The stand-in desktop application (test-only): serves the desktop
// application's pipes by a script, reports "ready" on standard output once
// every pipe listens, and ends when its standard input closes (after the
// connections being served).
//
//   stand-in-desktop --script FILE [--verbose] [--record FILE] [--delay-ms N]
//
// --record appends every request received to FILE, one per line; --delay-ms
// waits before listening (a desktop application that is slow to start);
// --help prints the usage.
#include <asio/io_context.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chunked_pipe.h"
#include "frame_pipes.h"
#include "pipe_files.h"
#include "record.h"
#include "qv/platform/pipe.h"
#include "qv/platform/process.h"
#include "qv/platform/windows_error.h"
#include "qv/stand_in/script.h"

namespace {

using qv::stand_in::PipeScript;

using ServeConnection = void (*)(qv::platform::PipeStream, const PipeScript&,
                                 const std::string& label, bool verbose);
// A pipe served with blocking calls only takes its connections that way.
using ServeBlocking = void (*)(qv::platform::BlockingPipe, const PipeScript&,
                               const std::string& label, bool verbose);

std::string sdk_pipe_name() { return R"(\\.\pipe\quorvane-sdk-integrations)"; }
std::string mcp_pipe_name() { return R"(\\.\pipe\quorvane-mcp)"; }
// The per-session pipes: the same login session as this process.
std::string session_pipe(const char* client) {
  auto session = qv::platform::process_session_id(qv::platform::current_process_id());
  return std::string(R"(\\.\pipe\Quorvane-)") + std::to_string(session ? *session : 0) + "-" +
         client;
}
std::string host_pipe_name() { return session_pipe("Quorvane-BrowserSupport"); }
std::string partner_pipe_name() { return session_pipe("Quorvane-BrowserSupport_browser-addition"); }

// How each kind of pipe is named and spoken (one of the two ways of
// serving); a script names pipes by key.
struct PipeKind {
  const char* key;
  std::string (*pipe_name)();
  ServeConnection serve;
  ServeBlocking serve_blocking;
};
constexpr PipeKind kPipeKinds[] = {
    {"sdk", sdk_pipe_name, nullptr, qv::stand_in::serve_chunked_connection},
    {"mcp", mcp_pipe_name, nullptr, qv::stand_in::serve_chunked_connection},
    {"host", host_pipe_name, qv::stand_in::serve_host_connection, nullptr},
    {"partner", partner_pipe_name, qv::stand_in::serve_partner_connection, nullptr},
};

struct Served {
  std::string label;
  std::string pipe_name;
  ServeConnection serve;
  ServeBlocking serve_blocking;
  const PipeScript* script;
  qv::platform::PipeListener listener;
  // One thread waits for the next client at a time: a client wakes one
  // (POSIX; on Windows each waits on an instance of its own).
  std::unique_ptr<std::mutex> accepting = std::make_unique<std::mutex>();
};

// Connections served at once on each pipe; more wait in the backlog.
constexpr int kServersPerPipe = 8;

// Each server thread accepts and serves one connection at a time with
// blocking reads and writes, as the script runs in order.
void serve(Served& served, const std::atomic<bool>& stopping, bool verbose) {
  const auto take = [&served, &stopping, verbose](auto accepted, auto serve) {
    if (stopping) return false;
    if (accepted) serve(std::move(*accepted), *served.script, served.label, verbose);
    return true;
  };
  while (true) {
#ifdef _WIN32
    // A Windows client that finds every instance of the pipe busy is refused
    // at once (clients do not wait for one): each thread waits on an
    // instance of its own, so that several clients at once are served.
    std::unique_lock<std::mutex> lock;
#else
    std::unique_lock lock(*served.accepting);
#endif
    if (served.serve_blocking != nullptr) {
      auto pipe = served.listener.accept_blocking();
      if (lock.owns_lock()) lock.unlock();
      if (!take(std::move(pipe), served.serve_blocking)) return;
    } else {
      auto socket = served.listener.accept();
      if (lock.owns_lock()) lock.unlock();
      if (!take(std::move(socket), served.serve)) return;
    }
  }
}

constexpr const char* kUsage =
    "usage: stand-in-desktop --script FILE [--verbose] [--record FILE] [--delay-ms N]\n"
    "       stand-in-desktop --help\n"
    "Serves the desktop application's pipes by the script FILE; prints \"ready\"\n"
    "once every pipe listens and ends when its standard input ends.\n"
    "  --verbose       each request and answer on standard error\n"
    "  --record FILE   appends every request received to FILE, one a line\n"
    "  --delay-ms N    waits N milliseconds before listening\n";

// Refuses what it does not understand, saying what that was.
int refuse(const std::string& why) {
  std::fprintf(stderr, "stand-in-desktop: %s\n%s", why.c_str(), kUsage);
  return 2;
}

// The text of a file, or why it cannot be read.
bool read_text(const std::string& path, std::string& text, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  const int err = std::ferror(f) ? errno : 0;
  std::fclose(f);
  if (err != 0) error = std::strerror(err);
  return err == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string script_path;
  bool verbose = false;
  int delay_ms = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--script" && has_value) {
      script_path = argv[++i];
    } else if (arg == "--verbose") {
      verbose = true;
    } else if (arg == "--record" && has_value) {
      qv::stand_in::set_record_file(argv[++i]);
    } else if (arg == "--delay-ms" && has_value) {
      const std::string value = argv[++i];
      char* end = nullptr;
      const long ms = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || ms < 0 || ms > 3'600'000)
        return refuse("--delay-ms takes milliseconds from 0 to 3600000, not \"" + value + "\"");
      delay_ms = static_cast<int>(ms);
    } else if (arg == "--script" || arg == "--record" || arg == "--delay-ms") {
      return refuse(arg + " needs a value");
    } else {
      return refuse(std::string(arg.starts_with("-") ? "unknown option" : "unknown argument") +
                    " \"" + arg + "\"");
    }
  }
  if (script_path.empty()) return refuse("--script FILE is needed");

  std::string text;
  qv::stand_in::Script script;
  std::string error;
  if (!read_text(script_path, text, error)) {
    std::fprintf(stderr, "stand-in-desktop: cannot read %s: %s\n", script_path.c_str(),
                 error.c_str());
    return 2;
  }
  if (!qv::stand_in::parse_script(text, script, error)) {
    std::fprintf(stderr, "stand-in-desktop: the script %s is not valid: %s\n", script_path.c_str(),
                 error.c_str());
    return 2;
  }

  if (delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
  asio::io_context io;
  std::vector<std::unique_ptr<Served>> served;
  for (const auto& [key, pipe] : script) {
    const PipeKind* kind = nullptr;
    for (const auto& k : kPipeKinds)
      if (key == k.key) kind = &k;
    if (kind == nullptr) {
      std::fprintf(stderr, "stand-in-desktop: unknown pipe kind \"%s\"\n", key.c_str());
      return 2;
    }
    const std::string pipe_name = kind->pipe_name();
    auto listener = qv::platform::PipeListener::create(io.get_executor(), pipe_name);
    if (!listener) {
      const auto& e = listener.error();
      std::fprintf(
          stderr, "stand-in-desktop: cannot listen on %s: %s\n", pipe_name.c_str(),
          e.description ? e.description->c_str() : qv::platform::fmt_windows_error(e).c_str());
      return 1;
    }
    served.push_back(std::make_unique<Served>(
        Served{key, pipe_name, kind->serve, kind->serve_blocking, &pipe, std::move(*listener)}));
  }
  std::atomic<bool> stopping = false;
  std::vector<std::thread> servers;
  for (auto& s : served)
    for (int i = 0; i < kServersPerPipe; ++i)
      servers.emplace_back(serve, std::ref(*s), std::cref(stopping), verbose);

  std::printf("ready\n");
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  // The pipes' files go; connections still being served (a host that keeps
  // its pipe open) end with the process instead of being waited for.
  stopping = true;
  for (auto& s : served) qv::stand_in::remove_pipe_leftovers(s->listener.pipe_name());
  std::fflush(nullptr);
  std::_Exit(0);
}
