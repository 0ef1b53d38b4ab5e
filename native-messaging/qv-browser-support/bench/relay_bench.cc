// The host as a relay, beside the least a relay does (minimal_relay.c: frames
// from standard input to the socket and back, each in one write, nothing
// checked: an ideal relay), both started
// by the signed stand-in browser and both talking to the same stand-in
// desktop application's host pipe, alternated in the same run (medians of
// seven rounds, each relay started afresh every round):
//
//   RoundTrip    one 1 KB request and its answer at a time (1,000 a round):
//                the median and the 99th percentile of a round, and the
//                relay's peak RSS in that session
//   Pipelined    1,000 requests of 64 KB written back to back while their
//                answers are read; the relay's CPU time per relayed MiB (both
//                directions' payload, start-up left out) and its peak RSS
//   StartUp      from starting the relay to its first relayed answer, against
//                the minimal relay's plus 1.2 times the SHA-256 pass over the
//                browser's and the application's images (the two checks the
//                host makes before its first answer)
//
// The request is an invocation the host relays to the application
// (NmSendOrrinexCredentialBundle, the payload in a text member); the
// application answers with the payload, and every answer is checked: its
// callbackId, the answer type only the application gives and the payload.
// An answer the host made by itself fails the run.
// Build without sanitizers for figures that mean anything.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qv/bench/table.h"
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
constexpr int kInFlight = 1000;
constexpr int kRounds = 7;

enum Relay { kMinimal = 0, kHost = 1 };

// The payload of request `id`: `size` bytes of text unique to it.
std::string payload(std::uint64_t id, std::size_t size) {
  std::string p = "p" + std::to_string(id) + "-";
  p.resize(std::max(size, p.size()), 'x');
  return p;
}
std::string request(std::uint64_t id, std::size_t size) {
  return R"({"callbackId":)" + std::to_string(id) +
         R"(,"invocation":{"type":"NmSendOrrinexCredentialBundle","content":{"accountUuid":"acc","psk":")" +
         payload(id, size) + R"(","localKeypair":"k","remotePubKey":"p"}}})";
}
// The application's answer: the request's payload back, in an answer type
// the host passes on.
constexpr const char* kScript = R"({"host":{"rules":[{
  "match":{"invocation":"NmSendOrrinexCredentialBundle"},
  "reply":[{"json":{"type":"Success","content":{"callbackId":"$callbackId","response":{
    "type":"NmSendOrrinexCredentialBundle","content":{"type":"AccountNotFound",
    "content":"$request:/invocation/content/psk"}}}}}]}]}})";

// Whether `answer` is the application's answer to request `id`.
bool relayed(const std::optional<std::string>& answer, std::uint64_t id, std::size_t size) {
  if (!answer) return qv::bench::fail("an answer is missing"), false;
  const std::string& a = *answer;
  const std::string callback = R"("callbackId":)" + std::to_string(id);
  const std::size_t at = a.find(callback);
  const bool ours = at != std::string::npos && at + callback.size() < a.size() &&
                    (a[at + callback.size()] == ',' || a[at + callback.size()] == '}');
  if (!ours || a.find(R"("type":"AccountNotFound")") == std::string::npos ||
      a.find('"' + payload(id, size) + '"') == std::string::npos)
    return qv::bench::fail("not the application's answer: " + a.substr(0, 200)), false;
  return true;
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
  // The stand-in application, started once, and the host and browser
  // installed beside it.
  bool serve() {
    if (app) return true;
    auto started = qv::stand_in::StandInDesktop::start(dir, kScript);
    if (!started) return false;
    app.emplace(std::move(*started));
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
    return true;
  }
  std::optional<BrowserDriver> start(Relay relay) const {
    if (relay == kHost) return BrowserDriver::start(browser, {host, kOrigin});
    return BrowserDriver::start(browser, {QV_MINIMAL_RELAY_PATH, socket});
  }

  fs::path dir;
  std::optional<qv::stand_in::StandInDesktop> app;
  std::string host, browser, socket, desktop_image;
};
Machine& machine() {
  static Machine m;
  return m;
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

// The relay behind the stand-in browser: its only child.
std::optional<pid_t> relay_pid(int browser_pid) {
  std::ifstream in("/proc/" + std::to_string(browser_pid) + "/task/" + std::to_string(browser_pid) +
                   "/children");
  pid_t pid = 0;
  if (in >> pid) return pid;
  return std::nullopt;
}
// CPU seconds of every thread of `pid` so far (the scheduler's nanoseconds, not
// the 10 ms ticks of /proc/PID/stat, which are too coarse for one round).
double cpu_seconds(pid_t pid) {
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  double total = 0;
  for (const auto& task : fs::directory_iterator(tasks, ec)) {
    std::ifstream in(task.path() / "schedstat");
    double ns = 0;
    if (in >> ns) total += ns / 1e9;
  }
  return total;
}
double peak_rss_mib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// A relay started for one round, past its first relayed answer (the host
// has verified its browser and connected).
std::optional<BrowserDriver> started(Relay relay, std::uint64_t& id) {
  auto driver = machine().start(relay);
  if (!driver) return qv::bench::fail("the relay did not start"), std::nullopt;
  const std::uint64_t first = id++;
  if (!driver->send(request(first, 16)) || !relayed(driver->read_frame(20s), first, 16))
    return std::nullopt;
  return driver;
}
void stop(BrowserDriver& driver) {
  driver.close_input();
  (void)driver.wait_exit(20s);
}

// 1 KB round trips one at a time in a relay started for the round: the
// median and the 99th percentile of their seconds, and the relay's peak RSS.
struct RoundTrips {
  double median = 0;
  double p99 = 0;
  double rss_mib = 0;
};
RoundTrips round_trips(Relay relay, std::uint64_t& id) {
  constexpr int kTrips = 1000;
  constexpr std::size_t kSize = 1024;
  auto driver = started(relay, id);
  if (!driver) return {};
  const std::optional<pid_t> pid = relay_pid(driver->pid());
  std::vector<double> trips;
  trips.reserve(kTrips);
  for (int i = 0; i < kTrips; ++i) {
    const std::uint64_t mine = id++;
    const std::string body = request(mine, kSize);
    const auto start = std::chrono::steady_clock::now();
    if (!driver->send(body)) return {};
    const std::optional<std::string> answer = driver->read_frame(20s);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    if (!relayed(answer, mine, kSize)) return {};
    trips.push_back(spent.count());
  }
  RoundTrips r;
  r.rss_mib = pid ? peak_rss_mib(*pid) : 0;
  std::sort(trips.begin(), trips.end());
  r.median = qv::bench::median(trips);
  r.p99 = trips[trips.size() * 99 / 100];
  stop(*driver);
  return r;
}

void BM_RoundTrip(benchmark::State& state) {
  if (!machine().serve()) return state.SkipWithError("the stand-in did not start");
  std::uint64_t id = 1;
  for (auto _ : state) {
    std::vector<double> host_p99, ideal_p99, host_rss, ideal_rss;
    const auto m = qv::bench::alternate(
        kRounds,
        [&] {
          const RoundTrips r = round_trips(kHost, id);
          host_p99.push_back(r.p99);
          host_rss.push_back(r.rss_mib);
          return r.median;
        },
        [&] {
          const RoundTrips r = round_trips(kMinimal, id);
          ideal_p99.push_back(r.p99);
          ideal_rss.push_back(r.rss_mib);
          return r.median;
        });
    state.counters["us"] = m.ours * 1e6;
    qv::bench::row("host 1 KB round trip, median (vs an ideal C relay)", m.ours * 1e6,
                   m.anchor * 1e6, "us", "<= 1.2x");
    qv::bench::row("host 1 KB round trip, p99 (vs an ideal C relay)",
                   qv::bench::median(host_p99) * 1e6, qv::bench::median(ideal_p99) * 1e6, "us",
                   "<= 2x");
    qv::bench::row("host peak RSS, 1 KB session (vs an ideal C relay)", qv::bench::median(host_rss),
                   qv::bench::median(ideal_rss), "MiB", "<= 8x");
  }
}

// Seconds per 64 KB request, pipelined, and the relay's peak RSS.
struct Pipelined {
  double seconds = 0;
  double cpu_ms_per_mib = 0;
  double rss_mib = 0;
};
Pipelined pipelined(Relay relay, std::uint64_t& id) {
  constexpr std::size_t kSize = 65536;
  auto driver = started(relay, id);
  if (!driver) return {};
  const std::optional<pid_t> pid = relay_pid(driver->pid());
  const double cpu_before = pid ? cpu_seconds(*pid) : 0;
  // Built before the clock starts: the requests' text is not the relay's work.
  const std::uint64_t first = id;
  id += kInFlight;
  std::vector<std::string> requests;
  requests.reserve(kInFlight);
  for (int i = 0; i < kInFlight; ++i) requests.push_back(request(first + i, kSize));
  const auto start = std::chrono::steady_clock::now();
  // Every request written back to back from a thread of its own while the
  // answers are read: as many in flight as the relay lets in.
  std::thread writer([&driver, &requests] {
    for (const std::string& r : requests)
      if (!driver->send(r)) break;
  });
  bool ok = true;
  for (int i = 0; i < kInFlight && ok; ++i) ok = relayed(driver->read_frame(20s), first + i, kSize);
  writer.join();
  if (!ok) return {};
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  Pipelined p{spent.count() / kInFlight, 0, 0};
  if (pid) {
    // Each payload crosses the relay twice: in the request and in its answer.
    const double mib = 2.0 * kInFlight * kSize / (1 << 20);
    p.cpu_ms_per_mib = (cpu_seconds(*pid) - cpu_before) * 1e3 / mib;
    p.rss_mib = peak_rss_mib(*pid);
  }
  stop(*driver);
  return p;
}

void BM_Pipelined(benchmark::State& state) {
  if (!machine().serve()) return state.SkipWithError("the stand-in did not start");
  std::uint64_t id = 1;
  std::vector<double> host_rss, minimal_rss, host_cpu, minimal_cpu;
  for (auto _ : state) {
    const auto m = qv::bench::alternate(
        kRounds,
        [&] {
          const Pipelined p = pipelined(kHost, id);
          host_rss.push_back(p.rss_mib);
          host_cpu.push_back(p.cpu_ms_per_mib);
          return p.seconds;
        },
        [&] {
          const Pipelined p = pipelined(kMinimal, id);
          minimal_rss.push_back(p.rss_mib);
          minimal_cpu.push_back(p.cpu_ms_per_mib);
          return p.seconds;
        });
    state.counters["us_per_request"] = m.ours * 1e6;
    qv::bench::row("host 64 KB pipelined, 1,000 in flight, per request (vs an ideal C relay)",
                   m.ours * 1e6, m.anchor * 1e6, "us", "<= 1.5x");
    qv::bench::row("host CPU per relayed MiB, 64 KB pipelined (vs an ideal C relay)",
                   qv::bench::median(host_cpu), qv::bench::median(minimal_cpu), "ms", "<= 1.5x");
    qv::bench::row("host peak RSS, 64 KB pipelined (vs an ideal C relay)",
                   qv::bench::median(host_rss), qv::bench::median(minimal_rss), "MiB", "<= 8x");
  }
}

// Seconds from starting the relay to its first relayed answer.
double start_up(Relay relay, std::uint64_t& id) {
  constexpr std::size_t kSize = 1024;
  const auto start = std::chrono::steady_clock::now();
  auto driver = machine().start(relay);
  if (!driver) return qv::bench::fail("the relay did not start"), 0;
  const std::uint64_t mine = id++;
  if (!driver->send(request(mine, kSize)) || !relayed(driver->read_frame(20s), mine, kSize))
    return 0;
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  stop(*driver);
  return spent.count();
}

// The SHA-256 pass over both images: the command's time on them less its
// time on an empty file.
double sha256_pass() {
  const std::vector<std::string> images = {machine().browser, machine().desktop_image};
  auto both = time_openssl(images);
  auto empty = time_openssl({"/dev/null"});
  if (!both || !empty) return qv::bench::fail("openssl dgst failed"), 0;
  return std::max(0.0, *both - *empty);
}

void BM_StartUp(benchmark::State& state) {
  if (!machine().serve()) return state.SkipWithError("the stand-in did not start");
  std::uint64_t id = 1;
  for (auto _ : state) {
    std::vector<double> host, minimal, sha;
    for (int round = 0; round < 3 * kRounds; ++round) {
      if (round % 2 == 0) {
        host.push_back(start_up(kHost, id));
        minimal.push_back(start_up(kMinimal, id));
      } else {
        minimal.push_back(start_up(kMinimal, id));
        host.push_back(start_up(kHost, id));
      }
      sha.push_back(sha256_pass());
    }
    const double ours = qv::bench::median(host);
    const double budget = qv::bench::median(minimal) + 1.2 * qv::bench::median(sha);
    state.counters["ms"] = ours * 1e3;
    qv::bench::row("host start-up to first relayed answer (vs ideal relay + 1.2x SHA-256 pass)",
                   ours * 1e3, budget * 1e3, "ms", "<= 1.0x");
  }
}

BENCHMARK(BM_RoundTrip)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Pipelined)->Iterations(1)->UseRealTime();
BENCHMARK(BM_StartUp)->Iterations(1)->UseRealTime();

}  // namespace

QV_BENCH_MAIN();
