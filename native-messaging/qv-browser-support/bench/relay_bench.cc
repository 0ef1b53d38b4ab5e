// The host as a relay, beside the least a relay does (minimal_relay.c: frames
// from standard input to the socket and back, nothing checked), both started
// by the signed stand-in browser and both talking to the same stand-in
// desktop application's host pipe in the same run:
//
//   RoundTrip/1024     one 1 KB request and its 1 KB answer at a time
//   Pipelined/65536    32 requests of 64 KB written while their answers are read
//   StartUp            from starting the relay to its first relayed answer
//   Sha256Images       `openssl dgst -sha256` over the browser's and the desktop
//                      application's images, less the same command on an empty file
//
// The host's rows report `vs_minimal` (its time over the minimal relay's) and
// `peak_rss_MiB` (the host's peak resident set); StartUp/host reports
// `vs_budget`: its time over the minimal relay's start-up plus 1.2 times the
// SHA-256 pass, the two checks the host makes before its first answer, and
// `vs_budget_command`: the same with the pass taken as the whole command on
// both images, its start-up included.
// Build without sanitizers for figures that mean anything.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "qv/platform/pipe.h"
#include "qv/platform/process.h"
#include "qv/platform/emulation.h"
#include "qv/stand_in/browser.h"
#include "qv/stand_in/launcher.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qv::stand_in::BrowserDriver;

constexpr const char* kOrigin = "chrome-extension://kjdeiihifjdobcmlnojecaddjnfikkcd/";
constexpr int kPipelineDepth = 32;

enum Relay { kMinimal = 0, kHost = 1 };

// A request of exactly `size` bytes, and the application's answer of about
// the same size.
std::string request(std::uint64_t id, std::size_t size) {
  const std::string head = R"({"callbackId":)" + std::to_string(id) +
                           R"(,"invocation":{"type":"NmNativeAutofill","content":{"pad":")";
  const std::string tail = R"("}}})";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}
std::string script(std::size_t answer_size) {
  return R"({"host":{"rules":[{"match":{"invocation":"NmNativeAutofill"},"reply":[{"json":{"type":"Success",
    "content":{"callbackId":"$callbackId","response":{"type":"NmNativeAutofill","content":{"pad":")" +
         std::string(answer_size - 120, 'y') + R"("}}}}}]}]}})";
}

struct Machine {
  Machine() {
    std::string tmpl = (fs::temp_directory_path() / "qvb-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
  }
  ~Machine() {
    app.reset();
    fs::remove_all(dir);
  }
  // The stand-in application answering with `answer_size` bytes.
  bool serve(std::size_t answer_size) {
    if (answer_size == served) return true;
    app.reset();
    auto started = qv::stand_in::StandInDesktop::start(dir, script(answer_size));
    if (!started) return false;
    app.emplace(std::move(*started));
    served = answer_size;
    if (host.empty()) {
      auto h = qv::stand_in::install_host(dir);
      auto b = qv::stand_in::install_browser(dir, "Google LLC");
      auto name = qv::platform::process_session_id(qv::platform::current_process_id());
      if (!h || !b || !name) return false;
      host = *h;
      browser = *b;
      // The pipe \\.\pipe\X is the socket X of the pipe folder.
      socket = (qv::platform::pipe_directory() /
                ("Quorvane-" + std::to_string(*name) + "-Quorvane-BrowserSupport"))
                   .string();
      desktop_image = (fs::path(host).parent_path() / "Quorvane.exe").string();
    }
    return true;
  }
  std::optional<BrowserDriver> start(Relay relay) const {
    if (relay == kHost) return BrowserDriver::start(browser, {host, kOrigin});
    return BrowserDriver::start(browser, {QV_MINIMAL_RELAY_PATH, socket});
  }

  fs::path dir;
  std::optional<qv::stand_in::StandInDesktop> app;
  std::size_t served = 0;
  std::string host, browser, socket, desktop_image;
};
Machine& machine() {
  static Machine m;
  return m;
}

std::map<std::string, double> g_minimal_seconds;  // benchmark name -> seconds per iteration
double g_sha_seconds = 0;
double g_sha_command_seconds = 0;

// The relay behind the stand-in browser: its only child.
std::optional<pid_t> relay_pid(int browser_pid) {
  std::ifstream in("/proc/" + std::to_string(browser_pid) + "/task/" + std::to_string(browser_pid) +
                   "/children");
  pid_t pid = 0;
  if (in >> pid) return pid;
  return std::nullopt;
}
double peak_rss_mib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

void report(benchmark::State& state, const std::string& name, Relay relay,
            double seconds_per_iteration, const BrowserDriver* driver) {
  if (relay == kMinimal) {
    g_minimal_seconds[name] = seconds_per_iteration;
    return;
  }
  if (auto m = g_minimal_seconds.find(name); m != g_minimal_seconds.end())
    state.counters["vs_minimal"] = seconds_per_iteration / m->second;
  if (driver != nullptr)
    if (auto pid = relay_pid(driver->pid())) state.counters["peak_rss_MiB"] = peak_rss_mib(*pid);
}

void BM_RoundTrip(benchmark::State& state) {
  const auto relay = static_cast<Relay>(state.range(0));
  const auto size = static_cast<std::size_t>(state.range(1));
  if (!machine().serve(size)) return state.SkipWithError("the stand-in did not start");
  auto driver = machine().start(relay);
  if (!driver) return state.SkipWithError("the relay did not start");
  std::uint64_t id = 1;
  // One exchange before timing: the host has verified its browser and connected.
  if (!driver->send(request(id++, size)) || !driver->read_frame(20s))
    return state.SkipWithError("no first answer");
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!driver->send(request(id++, size))) return state.SkipWithError("send failed");
    auto answer = driver->read_frame(20s);
    if (!answer) return state.SkipWithError("no answer");
    benchmark::DoNotOptimize(answer->data());
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size * 2));
  report(state, "RoundTrip", relay, spent.count() / static_cast<double>(state.iterations()),
         &*driver);
}

void BM_Pipelined(benchmark::State& state) {
  const auto relay = static_cast<Relay>(state.range(0));
  const auto size = static_cast<std::size_t>(state.range(1));
  if (!machine().serve(size)) return state.SkipWithError("the stand-in did not start");
  auto driver = machine().start(relay);
  if (!driver) return state.SkipWithError("the relay did not start");
  std::uint64_t id = 1;
  if (!driver->send(request(id++, size)) || !driver->read_frame(20s))
    return state.SkipWithError("no first answer");
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // Written from a thread of its own: the answers must be read meanwhile,
    // or both sides' buffers fill.
    const std::uint64_t first = id;
    id += kPipelineDepth;
    std::thread writer([&driver, first, size] {
      for (int i = 0; i < kPipelineDepth; ++i) driver->send(request(first + i, size));
    });
    bool ok = true;
    for (int i = 0; i < kPipelineDepth && ok; ++i) ok = driver->read_frame(20s).has_value();
    writer.join();
    if (!ok) return state.SkipWithError("an answer is missing");
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * kPipelineDepth * size * 2));
  report(state, "Pipelined", relay, spent.count() / static_cast<double>(state.iterations()),
         &*driver);
}

void BM_StartUp(benchmark::State& state) {
  const auto relay = static_cast<Relay>(state.range(0));
  constexpr std::size_t kSize = 1024;
  if (!machine().serve(kSize)) return state.SkipWithError("the stand-in did not start");
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto driver = machine().start(relay);
    if (!driver || !driver->send(request(1, kSize)) || !driver->read_frame(20s))
      return state.SkipWithError("no first answer");
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(spent.count());
    total += spent.count();
    driver->close_input();
    (void)driver->wait_exit(20s);
  }
  const double per = total / static_cast<double>(state.iterations());
  report(state, "StartUp", relay, per, nullptr);
  if (relay == kHost && g_sha_seconds > 0) {
    if (auto m = g_minimal_seconds.find("StartUp"); m != g_minimal_seconds.end()) {
      // vs_budget: the pass is the digest's own work (the command's time on
      // both images less its time on an empty file).
      const double budget = m->second + 1.2 * g_sha_seconds;
      state.counters["budget_ms"] = budget * 1e3;
      state.counters["vs_budget"] = per / budget;
      // vs_budget_command: the pass is the whole `openssl dgst -sha256` command
      // on both images, its own start-up included.
      state.counters["vs_budget_command"] = per / (m->second + 1.2 * g_sha_command_seconds);
    }
  }
}

// Seconds for `openssl dgst -sha256 FILES...`, its output dropped.
std::optional<double> time_openssl(const std::vector<std::string>& files) {
  std::vector<std::string> args = {"openssl", "dgst", "-sha256"};
  args.insert(args.end(), files.begin(), files.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::nullopt;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Sha256Images(benchmark::State& state) {
  if (!machine().serve(1024)) return state.SkipWithError("the stand-in did not start");
  const std::vector<std::string> images = {machine().browser, machine().desktop_image};
  double total = 0;
  double total_command = 0;
  for (auto _ : state) {
    auto both = time_openssl(images);
    auto empty = time_openssl({"/dev/null"});
    if (!both || !empty) return state.SkipWithError("openssl dgst failed");
    const double pass = std::max(0.0, *both - *empty);
    state.SetIterationTime(pass);
    total += pass;
    total_command += *both;
  }
  g_sha_seconds = total / static_cast<double>(state.iterations());
  g_sha_command_seconds = total_command / static_cast<double>(state.iterations());
  std::uintmax_t bytes = 0;
  for (const auto& f : images) bytes += fs::file_size(f);
  state.counters["image_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// The minimal relay runs first so that the host's rows can be set against it.
BENCHMARK(BM_RoundTrip)->ArgsProduct({{kMinimal, kHost}, {1024}})->ArgNames({"host", "bytes"});
BENCHMARK(BM_Pipelined)->ArgsProduct({{kMinimal, kHost}, {65536}})->ArgNames({"host", "bytes"});
BENCHMARK(BM_Sha256Images)->UseManualTime()->Iterations(20);
BENCHMARK(BM_StartUp)
    ->ArgsProduct({{kMinimal, kHost}})
    ->ArgNames({"host"})
    ->UseManualTime()
    ->Iterations(20);

}  // namespace
BENCHMARK_MAIN();
