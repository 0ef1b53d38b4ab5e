// The stand-in account server driven by a client written from the protocol
// on the crypto core's client pieces, over real HTTPS on loopback.
#include "qv/stand_in_account/account_server.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qv/srp/srp.h"
#include "server_crypto.h"
#include "sign_in_driver.h"

namespace {

using nlohmann::json;
using qv::stand_in_account::AccountServer;
using qv::stand_in_account::RouteAnswer;
using qv::stand_in_account::RouteRequest;
using qv::stand_in_account::testing::SignInDriver;
namespace sc = qv::stand_in_account::server_crypto;

constexpr const char* kThrottled = "svc-robot@example.com";
constexpr const char* kPlain = "plain-robot@example.com";

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string& fixture_text() {
  static const std::string text = read_file(QV_STAND_IN_ACCOUNT_FIXTURE);
  return text;
}

json account(const std::string& email) {
  const json f = json::parse(fixture_text());
  for (const json& a : f["accounts"])
    if (a["email"] == email) return a;
  return {};
}

std::unique_ptr<AccountServer> start(bool http2 = true) {
  return std::make_unique<AccountServer>(
      AccountServer::Options{.fixture_json = fixture_text(), .http2 = http2});
}

struct Mode {
  const char* name;
  const char* email;
  bool stl_v2;
  bool http2;
};

class SignInModes : public ::testing::TestWithParam<Mode> {};

// A sign-in, then authenticated requests with and without a body, in every
// protocol and HTTP version, with and without throttle tokens.
TEST_P(SignInModes, SignsInAndServesProtectedRequests) {
  const Mode m = GetParam();
  auto server = start(m.http2);
  server->add_route("POST", {"api", "v1", "echo", "*"}, [](const RouteRequest& r) {
    return RouteAnswer{200, json{{"segment", r.segments[3]}, {"got", r.body}}.dump()};
  });
  SignInDriver d(server->base_url(), account(m.email), {.stl_v2 = m.stl_v2, .http2 = m.http2});
  ASSERT_EQ(d.sign_in(), 0);
  EXPECT_EQ(server->sign_ins(), 1);

  auto attrs = d.request("GET", "api/v3/account?attrs=me");
  ASSERT_EQ(attrs.status, 200) << attrs.body;
  EXPECT_EQ(json::parse(attrs.body), account(m.email)["accountAttributes"]);

  auto echo = d.request("POST", "api/v1/echo/a%2Fb", R"({"x":1})");
  ASSERT_EQ(echo.status, 200) << echo.body;
  EXPECT_EQ(json::parse(echo.body), (json{{"segment", "a/b"}, {"got", R"({"x":1})"}}));
  auto empty = d.request("POST", "api/v1/echo/e", "");
  ASSERT_EQ(empty.status, 200);
  EXPECT_EQ(json::parse(empty.body)["got"], "");

  auto seen = server->authenticated_requests();
  ASSERT_EQ(seen.size(), 4u);  // completion, account, two echoes
  for (const auto& s : seen) {
    EXPECT_EQ(s.mac_version, m.stl_v2 ? 2 : 1);
    EXPECT_EQ(s.http_version, m.http2 ? "HTTP/2" : "HTTP/1.1");
    EXPECT_EQ(s.status, 200);
  }
  EXPECT_EQ(seen[1].request_id, seen[0].request_id + 1);
  EXPECT_EQ(server->throttle_rejections(), 0);
}

INSTANTIATE_TEST_SUITE_P(All, SignInModes,
                         ::testing::Values(Mode{"v1_h2_throttled", kThrottled, false, true},
                                           Mode{"v2_h2_throttled", kThrottled, true, true},
                                           Mode{"v1_h1_plain", kPlain, false, false},
                                           Mode{"v2_h1_plain", kPlain, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AccountServer, WrongClientProofIsRefusedAndStartsNoSession) {
  auto server = start();
  SignInDriver d(server->base_url(), account(kPlain), {});
  EXPECT_EQ(d.sign_in(/*wrong_proof=*/true), 401);
  EXPECT_EQ(server->sign_ins(), 0);
  // The refused sign-in's session id is no session.
  EXPECT_EQ(d.request("GET", "api/v3/account").status, 401);
}

TEST(AccountServer, DeviceRegistrationAndReauthorization) {
  auto server = start();
  const json a = account(kPlain);
  {
    SignInDriver d(server->base_url(), a, {});
    ASSERT_EQ(d.sign_in(), 0);
    EXPECT_EQ(d.lookups_seen_not_registered, 1);  // a new device registers first
    EXPECT_EQ(server->auth_lookups(), 2);
  }
  {
    SignInDriver d(server->base_url(), a, {});
    ASSERT_EQ(d.sign_in(), 0);
    EXPECT_EQ(d.lookups_seen_not_registered, 0);  // now known
    EXPECT_EQ(server->auth_lookups(), 3);
  }
  server->forget_devices(kPlain);
  {
    SignInDriver d(server->base_url(), a, {});
    ASSERT_EQ(d.sign_in(), 0);
    EXPECT_EQ(d.lookups_seen_not_registered, 1);
  }
  server->delete_device(kPlain, a["deviceUuid"].get<std::string>());
  {
    SignInDriver d(server->base_url(), a, {});
    auto first = d.post_json(
        "api/v3/auth/start",
        json{{"email", kPlain}, {"skFormat", "A3"}, {"skid", "x"}, {"deviceUuid", a["deviceUuid"]}},
        std::nullopt);
    EXPECT_EQ(json::parse(first.body)["status"], "device-deleted");
    ASSERT_EQ(d.sign_in(), 0);  // reauthorizes, then signs in
  }
  server->forget_devices(kPlain);
  server->refuse_registration(kPlain, true);
  {
    SignInDriver d(server->base_url(), a, {});
    EXPECT_EQ(d.sign_in(), -2);  // the second lookup still says not registered
  }
}

TEST(AccountServer, RefusesBadAuthenticatedRequests) {
  auto server = start();
  SignInDriver d(server->base_url(), account(kThrottled), {.stl_v2 = true});
  ASSERT_EQ(d.sign_in(), 0);
  const std::uint64_t id = d.next_request_id();
  ASSERT_EQ(d.request("GET", "api/v3/account", {}, id).status, 200);
  EXPECT_EQ(d.request("GET", "api/v3/account", {}, id).status, 401) << "a replayed request id";
  EXPECT_EQ(d.request("GET", "api/v3/account", {}, id + 1, /*tamper_mac=*/true).status, 401);
  d.next_request_id() = id + 2;
  server->answer_unauthorized(1);
  EXPECT_EQ(d.request("GET", "api/v3/account").status, 401);
  EXPECT_EQ(d.request("GET", "api/v3/account").status, 200);
  EXPECT_EQ(d.request("GET", "api/v1/nothing").status, 404);
  server->expire_sessions();
  EXPECT_EQ(d.request("GET", "api/v3/account").status, 401);
  ASSERT_EQ(d.sign_in(), 0) << "a new sign-in gives a new session";
  EXPECT_EQ(d.request("GET", "api/v3/account").status, 200);
  EXPECT_EQ(server->sign_ins(), 2);
}

TEST(AccountServer, ThrottleTokensAreVerified) {
  auto server = start();
  {
    SignInDriver d(server->base_url(), account(kThrottled), {.send_throttle_token = false});
    EXPECT_EQ(d.sign_in(), 403);
  }
  {
    SignInDriver d(server->base_url(), account(kThrottled),
                   {.throttle_assertion = "another-assertion"});
    EXPECT_EQ(d.sign_in(), 403);
  }
  EXPECT_EQ(server->throttle_rejections(), 2);
  SignInDriver d(server->base_url(), account(kPlain), {.send_throttle_token = false});
  EXPECT_EQ(d.sign_in(), 0) << "an account without a throttle secret needs none";
}

TEST(AccountServer, RefusesBadSrpValues) {
  auto server = start();
  const json a = account(kPlain);
  SignInDriver d(server->base_url(), a, {});
  ASSERT_EQ(d.sign_in(), 0);  // registers the device
  auto lookup = [&] {
    auto r = d.post_json(
        "api/v3/auth/start",
        json{{"email", kPlain}, {"skFormat", "A3"}, {"skid", "x"}, {"deviceUuid", a["deviceUuid"]}},
        std::nullopt);
    return json::parse(r.body)["sessionID"].get<std::string>();
  };
  // A mod N = 0 (zero, N itself), and text that is not hexadecimal.
  const std::string n(qv::srp::group_prime_hex());
  for (const std::string& bad : {std::string("0"), std::string("00"), n, std::string("zz")}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(d.post_json("api/v2/auth", json{{"userA", bad}}, lookup()).status, 400);
  }
  // The client drops leading zero digits, so an odd number of them is fine.
  EXPECT_EQ(d.post_json("api/v2/auth", json{{"userA", "abc"}}, lookup()).status, 200);
  // A proof before the exchange started.
  EXPECT_EQ(
      d.post_json("api/v2/auth/confirm-key", json{{"clientVerifyHash", "AAAA"}}, lookup()).status,
      401);
  // Only one exchange per lookup.
  std::string sid = lookup();
  EXPECT_EQ(d.post_json("api/v2/auth", json{{"userA", "05"}}, sid).status, 200);
  EXPECT_EQ(d.post_json("api/v2/auth", json{{"userA", "05"}}, sid).status, 403);
  // B always travels as whole bytes (the client reads an even number of
  // digits), at most 512 of them; a leading zero digit is kept.
  for (int i = 0; i < 32; ++i) {
    auto b = d.post_json("api/v2/auth", json{{"userA", "0a"}}, lookup());
    std::string hex = json::parse(b.body)["userB"];
    EXPECT_EQ(hex.size() % 2, 0u) << hex;
    EXPECT_LE(hex.size(), 1024u);
  }
}

TEST(AccountServer, InjectedSessionServesRequests) {
  auto server = start();
  json injected = json::parse(server->injected_session_json(kThrottled, 41));
  EXPECT_EQ(injected["nextRequestId"], 41);
  EXPECT_EQ(injected["userUuid"], account(kThrottled)["userUuid"]);
  // The host's throttle token verifies with the account's key.
  auto pub = sc::ed25519_public_key(
      *sc::hex_decode(account(kThrottled)["throttleSecret"]["seed"].get<std::string>()));
  EXPECT_TRUE(sc::paseto_v4_verify(injected["throttleToken"].get<std::string>(), *pub,
                                   qv::stand_in_account::kDefaultThrottleImplicitAssertion));
  for (const char* key : {"rawUrl", "uuid", "rawKey", "auk"})
    EXPECT_TRUE(injected[key].is_string());
}

// The throttle-token verifier against the public PASETO v4.public vectors.
TEST(ServerCrypto, PasetoPublicVectors) {
  std::ifstream in(QV_PASETO_VECTORS);
  json vectors = json::parse(in);
  int ran = 0;
  for (const json& t : vectors["tests"]) {
    const std::string name = t["name"];
    if (name.rfind("4-S-", 0) != 0) continue;
    SCOPED_TRACE(name);
    ++ran;
    auto pub = sc::hex_decode(t["public-key"].get<std::string>());
    auto seed = sc::hex_decode(t["secret-key-seed"].get<std::string>());
    ASSERT_TRUE(pub && seed);
    EXPECT_EQ(*sc::ed25519_public_key(*seed), *pub);
    const std::string token = t["token"], payload = t["payload"], footer = t["footer"],
                      assertion = t["implicit-assertion"];
    auto v = sc::paseto_v4_verify(token, *pub, assertion);
    if (t["expect-fail"].get<bool>()) {
      EXPECT_FALSE(v);
      continue;
    }
    ASSERT_TRUE(v);
    EXPECT_EQ(v->payload, payload);
    EXPECT_EQ(v->footer, footer);
    EXPECT_EQ(sc::paseto_v4_sign(*seed, payload, footer, assertion), token);
    EXPECT_FALSE(sc::paseto_v4_verify(token, *pub, assertion + "x"));
    std::string changed = token;
    changed[12] = changed[12] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(sc::paseto_v4_verify(changed, *pub, assertion));
  }
  EXPECT_EQ(ran, 3);
}

}  // namespace

namespace {

TEST(ServerCrypto, V2MacHeaderOnlyInItsCanonicalText) {
  sc::Bytes payload(58, 0);
  payload[0] = 3;   // process id 3
  payload[2] = 42;  // request id 42
  const std::string text = "v2|" + sc::b64url(payload);
  auto h = sc::parse_v2_header(text);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->process_id, 3);
  EXPECT_EQ(h->request_id, 42u);
  EXPECT_EQ(h->tag.size(), 48u);
  std::string unused_bits = text;
  unused_bits.back() = 'B';  // 'A' with a trailing bit set: same bytes
  EXPECT_FALSE(sc::parse_v2_header(unused_bits));
  EXPECT_FALSE(sc::parse_v2_header("v1|" + sc::b64url(payload)));
  EXPECT_FALSE(sc::parse_v2_header(text.substr(0, text.size() - 1)));
}

}  // namespace
