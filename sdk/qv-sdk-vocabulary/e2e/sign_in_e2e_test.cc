// The service-account and injected-session clients against the stand-in
// account server on loopback: sign-in, protected requests with both
// protocols, the resend after a 401, renewal under concurrent requests and
// the device steps.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "qv/encoding/encoding.h"
#include "qv/json/json.h"
#include "qv/sdk/clients.h"
#include "qv/stand_in_account/account_server.h"

namespace qv::sdk {
namespace {

using stand_in_account::AccountServer;

constexpr std::string_view kEmail = "svc-robot@example.com";

std::string fixture() {
  std::ifstream in(QV_STAND_IN_ACCOUNT_FIXTURE);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

ClientConfigAuth config_with(std::string token) {
  ClientConfigAuth c;
  c.service_account_token = SecretString(token);
  c.programming_language = "C";
  c.sdk_version = "1.0.0";
  c.integration_name = "e2e";
  c.integration_version = "1.0";
  c.request_library_name = "curl";
  c.request_library_version = "8";
  c.os = "linux";
  c.os_version = "6.1";
  c.architecture = "x86_64";
  return c;
}

// The switch answers of the tests, read by the core's trampoline.
std::atomic<bool> g_stl_v2{false};
Result<bool, std::string> stl_answer() { return g_stl_v2.load(); }

// The injected session the host would hand over.
std::mutex g_session_mu;
std::string g_session_json;
Result<InjectedSession, std::string> host_session(uint64_t) {
  std::lock_guard lock(g_session_mu);
  if (g_session_json.empty()) return Err(std::string(kDesktopSessionExpired));
  auto s = read_injected_session(g_session_json);
  if (!s) return Err(std::string(kSessionUnreadable));
  return std::move(*s);
}

// While closed for n requests: holds each request back until n have arrived
// (so every one of them already holds its session), and holds the sign-in
// lookups back until open() (so a renewal cannot end while they are on their
// way).
class GatedFetcher final : public http_fetcher::HttpFetcher {
 public:
  explicit GatedFetcher(std::shared_ptr<http_fetcher::HttpFetcher> inner)
      : inner_(std::move(inner)) {}
  Result<http_fetcher::HttpResponse, http_fetcher::FetchError> fetch(
      std::string_view url, std::string method, http_fetcher::HeaderMap headers,
      std::vector<uint8_t> body) override {
    const bool lookup = url.ends_with("/api/v3/auth/start");
    {
      std::unique_lock lock(mu_);
      if (lookup) {
        cv_.wait(lock, [&] { return open_; });
      } else if (!open_ && arrived_ < batch_) {
        ++arrived_;
        cv_.notify_all();
        cv_.wait(lock, [&] { return arrived_ >= batch_; });
      }
    }
    auto r = inner_->fetch(url, std::move(method), std::move(headers), std::move(body));
    if (!lookup) {
      // Every answer counts (a failed exchange too), so a waiting test never hangs.
      std::lock_guard lock(mu_);
      ++answered_;
      unauthorized_ += r && r->status == 401;
      cv_.notify_all();
    }
    return r;
  }
  void close(int batch) {
    std::lock_guard lock(mu_);
    open_ = false;
    batch_ = batch;
    arrived_ = 0;
    answered_ = 0;
    unauthorized_ = 0;
  }
  void open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }
  // Waits until the batch has been answered; the 401s among the answers.
  int wait_for_batch() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return answered_ >= batch_; });
    return unauthorized_;
  }

 private:
  std::shared_ptr<http_fetcher::HttpFetcher> inner_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = true;
  int batch_ = 0;
  int arrived_ = 0;
  int answered_ = 0;
  int unauthorized_ = 0;
};

class SignInE2e : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    g_stl_v2 = GetParam();
    server_ = std::make_unique<AccountServer>(AccountServer::Options{.fixture_json = fixture()});
    server_->add_route("GET", {"api", "v1", "ping"}, [](const stand_in_account::RouteRequest& r) {
      return stand_in_account::RouteAnswer{200, r.email == kEmail ? "{\"success\":true}" : "{}"};
    });
    http_fetcher::FetcherOptions options;
    options.ca_file = AccountServer::ca_file();
    options.proxies = {};
    gate_ = std::make_shared<GatedFetcher>(http_fetcher::ClientHttpFetcher::build(options));
    core_.fetcher = gate_;
    core_.is_stl_v2_enabled_trampoline = &stl_answer;
    core_.get_session_trampoline = &host_session;
  }

  std::string token() const { return server_->service_account_token(kEmail, "qvs_"); }

  Result<std::shared_ptr<SignedInClient>, SdkError> sign_in() {
    return create_service_account_client(config_with(token()), core_);
  }

  static Status<k7::K7ClientError> ping(SignedInClient& c) {
    return c.k7().send_expect_success(k7::K7Request("GET", {"api", "v1", "ping"}));
  }

  std::unique_ptr<AccountServer> server_;
  std::shared_ptr<GatedFetcher> gate_;
  SdkCore core_;
};

TEST_P(SignInE2e, ServiceAccountSignsInAndSendsProtectedRequests) {
  auto client = sign_in();
  ASSERT_TRUE(client.has_value()) << client.error().message();
  EXPECT_EQ(server_->sign_ins(), 1);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ping(**client).has_value());
  const auto seen = server_->authenticated_requests();
  ASSERT_GE(seen.size(), 4u);  // the completion and three pings
  for (const auto& s : seen) {
    EXPECT_EQ(s.mac_version, GetParam() ? 2 : 1);
    EXPECT_EQ(s.status, 200);
  }
  // Consecutive ids from the session's counter.
  EXPECT_EQ(seen[2].request_id, seen[1].request_id + 1);
  // The unlock key is the token's master unlock key, asked of nobody.
  auto source = (*client)->take_unlock_key_source();
  ASSERT_TRUE(source.has_value());
  auto key = std::move(*source).take_key();
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->kid().as_str(), "mp");
}

TEST_P(SignInE2e, UnauthorizedIsResentOnceAfterASignIn) {
  auto client = sign_in();
  ASSERT_TRUE(client.has_value()) << client.error().message();
  server_->answer_unauthorized(1);
  EXPECT_TRUE(ping(**client).has_value());
  EXPECT_EQ(server_->sign_ins(), 2);
  // The second 401 meets the renewal's completion: the renewal fails, and
  // nothing is sent again.
  const int lookups = server_->auth_lookups();
  const size_t requests = server_->authenticated_requests().size();
  server_->answer_unauthorized(2);
  auto twice = ping(**client);
  ASSERT_FALSE(twice.has_value());
  EXPECT_TRUE(twice.error().is(k7::HttpStatusKind::kUnauthenticated));
  EXPECT_EQ(server_->sign_ins(), 2);
  EXPECT_EQ(server_->auth_lookups(), lookups + 1);
  EXPECT_EQ(server_->authenticated_requests().size(), requests + 2);
  // The old session stays current and is renewed by the next 401.
  server_->expire_sessions();
  EXPECT_TRUE(ping(**client).has_value());
  EXPECT_EQ(server_->sign_ins(), 3);
}

TEST_P(SignInE2e, ConcurrentRequestsMeetOneRenewal) {
  auto client = sign_in();
  ASSERT_TRUE(client.has_value()) << client.error().message();
  constexpr int kThreads = 6;
  server_->expire_sessions();
  gate_->close(kThreads);
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&] { ok += ping(**client).has_value(); });
  EXPECT_EQ(gate_->wait_for_batch(), kThreads);
  gate_->open();
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), kThreads);
  EXPECT_EQ(server_->sign_ins(), 2);
}

TEST_P(SignInE2e, DeviceStepsBeforeTheSignIn) {
  server_->forget_devices(kEmail);
  auto registered = sign_in();
  ASSERT_TRUE(registered.has_value()) << registered.error().message();
  EXPECT_EQ(server_->auth_lookups(), 2);

  const std::string device = "ejgvuv7aahevfqyjz5wgkw6k4m";
  server_->delete_device(kEmail, device);
  auto reauthorized = sign_in();
  ASSERT_TRUE(reauthorized.has_value()) << reauthorized.error().message();
  EXPECT_EQ(server_->auth_lookups(), 4);
  bool saw_reauthorize = false;
  for (const auto& r : server_->requests_seen())
    saw_reauthorize |= r.method == "PUT" && r.target == "/api/v1/device/" + device + "/reauthorize";
  EXPECT_TRUE(saw_reauthorize);

  server_->forget_devices(kEmail);
  server_->refuse_registration(kEmail, true);
  auto refused = sign_in();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "authentication error: could not register this device");
}

TEST_P(SignInE2e, WrongSrpSecretFailsTheSignIn) {
  // The token with another SRP value: the server refuses the client's proof.
  const std::string t = token();
  auto json = encoding::base64_decode(t.substr(4)).value();
  std::string doc(json.begin(), json.end());
  const size_t at = doc.find("\"srpX\":\"") + 8;
  doc[at] = doc[at] == '1' ? '2' : '1';
  const std::string wrong = "qvs_" + encoding::base64_encode_nopad(encoding::bytes_of(doc));
  auto client = create_service_account_client(config_with(wrong), core_);
  ASSERT_FALSE(client.has_value());
  EXPECT_EQ(client.error().kind(), SdkErrorKind::kAuth);
  EXPECT_EQ(client.error().message(), "authentication error: you are not authenticated");
  EXPECT_EQ(server_->sign_ins(), 0);
}

TEST_P(SignInE2e, InjectedSessionServesRequests) {
  {
    std::lock_guard lock(g_session_mu);
    g_session_json = server_->injected_session_json(kEmail, 1);
  }
  ClientConfigInjectedSession config{"1|SDK|1|d|||l|1|linux|6|x86_64", "ua", "Quorvane SDK/1.0",
                                     server_->base_url()};
  auto client = create_injected_session_client(config, core_, 7);
  ASSERT_TRUE(client.has_value()) << client.error().message();
  EXPECT_TRUE(ping(**client).has_value());
  EXPECT_EQ(server_->sign_ins(), 0);
  auto key = (*client)->take_unlock_key_source();
  ASSERT_TRUE(key.has_value());
  EXPECT_TRUE(std::move(*key).take_key().has_value());

  {
    std::lock_guard lock(g_session_mu);
    g_session_json.clear();
  }
  auto expired = ping(**client);
  ASSERT_FALSE(expired.has_value());
  EXPECT_EQ(expired.error().kind, k7::K7ClientErrorKind::kDesktopSessionExpired);
}

INSTANTIATE_TEST_SUITE_P(Protocols, SignInE2e, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "StlV2" : "V1"; });

}  // namespace
}  // namespace qv::sdk
