// One exchange over the SDK pipe against the stand-in desktop application
// (connect, verify the server, chunked frames both ways), beside a plain
// Unix-socket echo of the same bytes (connect, length-prefixed write, read
// back) in the same run. The exchange benchmarks report `vs_echo`, their time
// per exchange over the echo's; after the first exchange the server's
// verdict is kept, so they show what every later exchange costs.
//
// The server check of a first exchange (no verdict kept) runs beside its
// floor, one SHA-256 pass over the server's image and one CMS verification of
// its signature, and reports `vs_hash_and_verify`.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <asio/io_context.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <atomic>
#include <optional>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fstream>
#include <iterator>

#include "qv/ipc/pipe_server_check.h"
#include "qv/ipc_client/pipe_exchange.h"
#include "qv/platform/pipe.h"
#include "qv/platform/process.h"
#include "qv/platform/emulation.h"
#include "qv/stand_in/launcher.h"

namespace {

namespace fs = std::filesystem;
using Socket = qv::platform::PipeStream;
constexpr std::string_view kEchoPipe = R"(\\.\pipe\qv-bench-echo)";

std::map<std::int64_t, double> g_echo_seconds;  // message size -> seconds per echo

struct Machine {
  Machine() {
    std::string tmpl = (fs::temp_directory_path() / "qv-ipc-bench-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    qv::platform::set_pipe_directory(dir / "pipes");
  }
  ~Machine() { fs::remove_all(dir); }
  fs::path dir;
};
Machine& machine() {
  static Machine m;
  return m;
}

std::optional<qv::stand_in::StandInDesktop>& stand_in() {
  static std::optional<qv::stand_in::StandInDesktop> app =
      qv::stand_in::StandInDesktop::start(machine().dir, R"({"sdk":{"rules":[{"answer":{"echo":true}}]}})");
  return app;
}

void serve_echo(qv::platform::PipeListener& listener, const std::atomic<bool>& stop) {
  while (true) {
    auto accepted = listener.accept();
    if (!accepted || stop) return;
    Socket s = std::move(*accepted);
    asio::error_code ec;
    std::uint8_t header[4];
    if (asio::read(s, asio::buffer(header), ec); ec) continue;
    const std::size_t n = header[0] | header[1] << 8 | header[2] << 16 | std::size_t{header[3]} << 24;
    std::vector<std::uint8_t> bytes(n);
    if (asio::read(s, asio::buffer(bytes), ec); ec) continue;
    asio::write(s, asio::buffer(bytes), ec);
  }
}

void BM_UnixSocketEcho(benchmark::State& state) {
  machine();
  asio::io_context io;
  auto listener = qv::platform::PipeListener::create(io.get_executor(), kEchoPipe);
  if (!listener) return state.SkipWithError("cannot listen");
  std::atomic<bool> stop = false;
  std::thread server(serve_echo, std::ref(*listener), std::cref(stop));
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> message(n, 0x5a);
  std::vector<std::uint8_t> back(n);
  std::uint8_t header[4] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                            static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    Socket s(io);
    if (!qv::platform::connect_pipe(s, kEchoPipe)) return state.SkipWithError("connect failed");
    asio::write(s, asio::buffer(header));
    asio::write(s, asio::buffer(message));
    asio::read(s, asio::buffer(back));
    benchmark::DoNotOptimize(back.data());
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  g_echo_seconds[state.range(0)] = spent.count() / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n * 2));
  // Wake the accept with one last connection, which ends the thread.
  stop = true;
  Socket wake(io);
  (void)qv::platform::connect_pipe(wake, kEchoPipe);
  server.join();
}

void BM_SdkPipeExchange(benchmark::State& state) {
  if (!stand_in()) return state.SkipWithError("stand-in did not start");
  const auto n = static_cast<std::size_t>(state.range(0));
  const qv::SecretBuffer message(std::vector<std::uint8_t>(n, 0x5a));
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto answer = qv::ipc_client::pipe_exchange(qv::ipc_client::kSdkPipeName, message.clone());
    if (!answer || answer->size() != n) return state.SkipWithError("exchange failed");
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  const double per = spent.count() / static_cast<double>(state.iterations());
  if (auto echo = g_echo_seconds.find(state.range(0)); echo != g_echo_seconds.end())
    state.counters["vs_echo"] = per / echo->second;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n * 2));
}

double g_hash_and_verify_seconds = 0;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The floor of a first check: the server's image hashed once with SHA-256
// (read from the file, as the check reads it) and its signature's signer and
// chain verified once against the same trust anchors.
void BM_ImageHashAndCmsVerify(benchmark::State& state) {
  auto& app = stand_in();
  if (!app) return state.SkipWithError("stand-in did not start");
  auto process = qv::platform::ProcessHandle::open(static_cast<std::uint32_t>(app->pid()),
                                                   qv::platform::kProcessQueryLimitedInformation);
  if (!process) return state.SkipWithError("cannot open the stand-in");
  auto image = qv::platform::process_image_path(*process);
  if (!image) return state.SkipWithError("no image path");
  const std::string der = read_file(*image + ".sig");
  const std::string roots = read_file((qv::platform::state_directory() / "trust" / "roots.pem").string());
  X509_STORE* store = X509_STORE_new();
  BIO* roots_bio = BIO_new_mem_buf(roots.data(), static_cast<int>(roots.size()));
  while (X509* cert = PEM_read_bio_X509(roots_bio, nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(store, cert);
    X509_free(cert);
  }
  BIO_free(roots_bio);
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size()));
  if (cms == nullptr) return state.SkipWithError("no signature");
  std::vector<unsigned char> buf(1 << 16);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::ifstream in(*image, std::ios::binary);
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_DigestInit_ex(md, EVP_sha256(), nullptr);
    while (in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
      EVP_DigestUpdate(md, buf.data(), static_cast<std::size_t>(in.gcount()));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(md, digest, &len);
    EVP_MD_CTX_free(md);
    benchmark::DoNotOptimize(digest);
    // The content's digest was the pass above: the verification checks the
    // signed attributes' signature and the signer's chain.
    BIO* none = BIO_new_mem_buf("", 0);
    const int verified =
        CMS_verify(cms, nullptr, nullptr, none, nullptr, CMS_BINARY | CMS_NO_CONTENT_VERIFY | CMS_NO_SIGNER_CERT_VERIFY);
    BIO_free(none);
    STACK_OF(X509)* certs = CMS_get1_certs(cms);
    STACK_OF(X509)* signers = CMS_get0_signers(cms);
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    const bool chained = signers != nullptr && sk_X509_num(signers) == 1 &&
                         X509_STORE_CTX_init(ctx, store, sk_X509_value(signers, 0), certs) == 1 &&
                         X509_verify_cert(ctx) == 1;
    X509_STORE_CTX_free(ctx);
    sk_X509_free(signers);
    sk_X509_pop_free(certs, X509_free);
    if (verified != 1 || !chained) return state.SkipWithError("signature does not verify");
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  g_hash_and_verify_seconds = spent.count() / static_cast<double>(state.iterations());
  CMS_ContentInfo_free(cms);
  X509_STORE_free(store);
}

// Connect and the whole server check, with no verdict kept from before.
void BM_FirstServerCheck(benchmark::State& state) {
  if (!stand_in()) return state.SkipWithError("stand-in did not start");
  asio::io_context io;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    qv::ipc::ServerVerdicts::of_process().clear();
    Socket s(io);
    if (!qv::platform::connect_pipe(s, qv::ipc_client::kSdkPipeName)) return state.SkipWithError("connect failed");
    if (!qv::ipc::verify_pipe_server(s, {.placement = qv::ipc::ServerPlacement::kInstallFolder}))
      return state.SkipWithError("check failed");
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  const double per = spent.count() / static_cast<double>(state.iterations());
  if (g_hash_and_verify_seconds > 0) state.counters["vs_hash_and_verify"] = per / g_hash_and_verify_seconds;
}

// The echo runs first so that each exchange can be set against it.
BENCHMARK(BM_UnixSocketEcho)->Arg(1024)->Arg(1024 * 1024);
BENCHMARK(BM_SdkPipeExchange)->Arg(1024)->Arg(1024 * 1024);
BENCHMARK(BM_ImageHashAndCmsVerify);
BENCHMARK(BM_FirstServerCheck);

}  // namespace
BENCHMARK_MAIN();
