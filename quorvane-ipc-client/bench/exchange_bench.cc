// One exchange over the SDK pipe with the stand-in desktop application
// (connect, verify the server, chunked frames both ways), alternated with the
// same bytes sent to a plain C echo server in a process of its own
// (echo_server.c: connect, length-prefixed write, read back); medians of
// nine samples. Both answers are checked: each must be the bytes sent. After
// the first exchange the server's verdict is kept, so the rows show what
// every later exchange costs.
//
// The server check of a first exchange (no verdict kept) is alternated with
// its floor, one SHA-256 pass over the server's image and one CMS
// verification of its signature.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <asio/io_context.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <optional>
#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fstream>
#include <iterator>

#include "qv/bench/table.h"
#include "qv/ipc/pipe_server_check.h"
#include "qv/ipc/pipe_exchange.h"
#include "qv/platform/pipe.h"
#include "qv/platform/process.h"
#include "qv/platform/emulation.h"
#include "qv/stand_in/launcher.h"
#include "qv/test_child/child_process.h"

namespace {

namespace fs = std::filesystem;
using Socket = qv::platform::PipeStream;
constexpr std::string_view kEchoPipe = R"(\\.\pipe\qv-bench-echo)";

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
  static std::optional<qv::stand_in::StandInDesktop> app = qv::stand_in::StandInDesktop::start(
      machine().dir, R"({"sdk":{"rules":[{"answer":{"echo":true}}]}})");
  return app;
}

// The plain echo server, listening at the socket of kEchoPipe.
std::optional<qv::test_child::ChildProcess>& echo_server() {
  static std::optional<qv::test_child::ChildProcess> server = [] {
    machine();
    const fs::path socket = qv::platform::pipe_directory() / "qv-bench-echo";
    fs::create_directories(socket.parent_path());
    auto child = qv::test_child::ChildProcess::spawn(QV_ECHO_SERVER_PATH, {socket.string()});
    if (child && child->read_line() != "ready") child.reset();
    return child;
  }();
  return server;
}

// Seconds per call of `work` over `times` calls; 0 when one failed.
double seconds_per(int times, const std::function<bool()>& work) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < times; ++i)
    if (!work()) return 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / times;
}

void BM_SdkPipeExchange(benchmark::State& state) {
  if (!stand_in()) return state.SkipWithError("stand-in did not start");
  if (!echo_server()) return state.SkipWithError("the echo server did not start");
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
  const qv::SecretBuffer message(bytes);
  const std::uint8_t header[4] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                  static_cast<std::uint8_t>(n >> 16),
                                  static_cast<std::uint8_t>(n >> 24)};
  std::vector<std::uint8_t> back(n);
  asio::io_context io;
  auto exchange = [&] {
    auto answer = qv::ipc::pipe_exchange(qv::ipc::kSdkPipeName, message.clone());
    if (!answer) return qv::bench::fail("the exchange failed"), false;
    if (!(*answer == message)) return qv::bench::fail("the answer is not the message"), false;
    return true;
  };
  auto echo = [&] {
    Socket s(io);
    if (!qv::platform::connect_pipe(s, kEchoPipe)) return qv::bench::fail("connect"), false;
    asio::error_code ec;
    asio::write(s, asio::buffer(header), ec);
    if (!ec) asio::write(s, asio::buffer(bytes), ec);
    if (!ec) asio::read(s, asio::buffer(back), ec);
    if (ec || back != bytes) return qv::bench::fail("the echo is not the message"), false;
    return true;
  };
  const int per_sample = n <= 4096 ? 200 : 10;
  for (auto _ : state) {
    const auto m = qv::bench::alternate(
        9, [&] { return seconds_per(per_sample, exchange); },
        [&] { return seconds_per(per_sample, echo); });
    state.counters["us"] = m.ours * 1e6;
    state.counters["vs_echo"] = m.anchor > 0 ? m.ours / m.anchor : 0;
    qv::bench::row(n <= 4096 ? "SDK pipe exchange, 1 KB (vs a C echo process)"
                             : "SDK pipe exchange, 1 MB (vs a C echo process)",
                   m.ours * 1e6, m.anchor * 1e6, "us", "<= 1.5x");
  }
}
BENCHMARK(BM_SdkPipeExchange)->Arg(1024)->Arg(1024 * 1024)->Iterations(1)->UseRealTime();

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The floor of a first check: the server's image hashed once with SHA-256
// (read from the file, as the check reads it) and its signature's signer and
// chain verified once against the same trust anchors.
class HashAndVerify {
 public:
  bool open(const std::string& image) {
    image_ = image;
    der_ = read_file(image + ".sig");
    const std::string roots =
        read_file((qv::platform::state_directory() / "trust" / "roots.pem").string());
    store_ = X509_STORE_new();
    BIO* roots_bio = BIO_new_mem_buf(roots.data(), static_cast<int>(roots.size()));
    while (X509* cert = PEM_read_bio_X509(roots_bio, nullptr, nullptr, nullptr)) {
      X509_STORE_add_cert(store_, cert);
      X509_free(cert);
    }
    BIO_free(roots_bio);
    const auto* p = reinterpret_cast<const unsigned char*>(der_.data());
    cms_ = d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der_.size()));
    return cms_ != nullptr;
  }
  ~HashAndVerify() {
    CMS_ContentInfo_free(cms_);
    X509_STORE_free(store_);
  }
  // One pass; false when the signature does not verify.
  bool once() {
    std::ifstream in(image_, std::ios::binary);
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_DigestInit_ex(md, EVP_sha256(), nullptr);
    while (
        in.read(reinterpret_cast<char*>(buf_.data()), static_cast<std::streamsize>(buf_.size())) ||
        in.gcount() > 0) {
      EVP_DigestUpdate(md, buf_.data(), static_cast<std::size_t>(in.gcount()));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(md, digest, &len);
    EVP_MD_CTX_free(md);
    benchmark::DoNotOptimize(digest);
    // The content's digest was the pass above: the verification checks the
    // signed attributes' signature and the signer's chain.
    BIO* none = BIO_new_mem_buf("", 0);
    const int verified = CMS_verify(cms_, nullptr, nullptr, none, nullptr,
                                    CMS_BINARY | CMS_NO_CONTENT_VERIFY | CMS_NO_SIGNER_CERT_VERIFY);
    BIO_free(none);
    STACK_OF(X509)* certs = CMS_get1_certs(cms_);
    STACK_OF(X509)* signers = CMS_get0_signers(cms_);
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    const bool chained = signers != nullptr && sk_X509_num(signers) == 1 &&
                         X509_STORE_CTX_init(ctx, store_, sk_X509_value(signers, 0), certs) == 1 &&
                         X509_verify_cert(ctx) == 1;
    X509_STORE_CTX_free(ctx);
    sk_X509_free(signers);
    sk_X509_pop_free(certs, X509_free);
    return verified == 1 && chained;
  }

 private:
  std::string image_, der_;
  X509_STORE* store_ = nullptr;
  CMS_ContentInfo* cms_ = nullptr;
  std::vector<unsigned char> buf_ = std::vector<unsigned char>(1 << 16);
};

// Connect and the whole server check, with no verdict kept from before,
// alternated with its floor.
void BM_FirstServerCheck(benchmark::State& state) {
  auto& app = stand_in();
  if (!app) return state.SkipWithError("stand-in did not start");
  auto process = qv::platform::ProcessHandle::open(static_cast<std::uint32_t>(app->pid()),
                                                   qv::platform::kProcessQueryLimitedInformation);
  if (!process) return state.SkipWithError("cannot open the stand-in");
  auto image = qv::platform::process_image_path(*process);
  if (!image) return state.SkipWithError("no image path");
  HashAndVerify floor;
  if (!floor.open(*image)) return state.SkipWithError("no signature");
  asio::io_context io;
  auto check = [&] {
    qv::ipc::ServerVerdicts::of_process().clear();
    Socket s(io);
    if (!qv::platform::connect_pipe(s, qv::ipc::kSdkPipeName))
      return qv::bench::fail("connect failed"), false;
    if (!qv::ipc::verify_pipe_server(s, {.placement = qv::ipc::ServerPlacement::kInstallFolder}))
      return qv::bench::fail("the check refused the stand-in"), false;
    return true;
  };
  auto hash_and_verify = [&] {
    if (!floor.once()) return qv::bench::fail("the signature does not verify"), false;
    return true;
  };
  for (auto _ : state) {
    const auto m = qv::bench::alternate(
        9, [&] { return seconds_per(20, check); },
        [&] { return seconds_per(20, hash_and_verify); });
    state.counters["ms"] = m.ours * 1e3;
    qv::bench::row("first server check (vs SHA-256 of the image + CMS verify)", m.ours * 1e3,
                   m.anchor * 1e3, "ms", "<= 1.2x");
  }
}
BENCHMARK(BM_FirstServerCheck)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

QV_BENCH_MAIN();
