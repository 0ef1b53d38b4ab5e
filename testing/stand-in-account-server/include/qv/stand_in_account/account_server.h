// File: qv/stand_in_account/account_server.h
//
// The stand-in account server (test-only): HTTPS on 127.0.0.1 (HTTP/2 and
// HTTP/1.1 through ALPN) with a throwaway certificate authority, serving the
// sign-in routes and the authenticated routes of an account from the server's
// side. It keeps accounts in memory, seeded from a fixture file
// (fixtures/demo-account.json shows the form), and computes every protocol
// step with the server's own formulas on OpenSSL, never with the client's
// code, so that it checks the client instead of echoing it:
//   - auth lookup (device status, session id, the account's user-auth
//     parameters), device registration and reauthorization;
//   - SRP-6a: B = (k v + g^b) mod N, S = (A v^u)^b mod N, K = H(hex S), the
//     client proof checked (401 on a mismatch), the server proof answered;
//   - session completion, then authenticated requests: the version-1 MAC and
//     JweB bodies, or the version-2 MAC and sealed envelopes, each request id
//     accepted once per session; 401 for an unknown or expired session;
//   - throttle tokens: for an account with a throttle secret every request
//     must carry a PASETO v4.public token that verifies with the public key
//     (403 otherwise).
//
//   qv::stand_in_account::AccountServer server({.fixture_json = text});
//   std::string token = server.service_account_token("svc-robot@example.com");
//   ... sign in against server.base_url() with a fetcher trusting ca_file() ...
//   EXPECT_EQ(server.sign_ins(), 1);
//   server.expire_sessions();  // the next authenticated request gets 401
//
// Threading: every member may be called from any thread while the server
// serves; the switches take effect for requests that arrive afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::stand_in_account {

// The implicit assertion that throttle tokens are signed with; the client's
// constant must equal it (both are stand-in values of this build).
inline constexpr std::string_view kDefaultThrottleImplicitAssertion = "qv-throttle-token-1";
// The request MAC key text of version 1, shared with the client.
std::string_view default_request_mac_key_text();

// A data route's view of one authenticated request, its body already opened.
struct RouteRequest {
  std::string email;  // the signed-in account
  std::string method;
  std::vector<std::string> segments;  // the path's segments, percent-decoded
  std::string query;                  // without "?"
  std::string body;                   // the plain body
};
struct RouteAnswer {
  int status = 200;
  std::string body;  // plain JSON; sealed for the session when 2xx
};
using RouteHandler = std::function<RouteAnswer(const RouteRequest&)>;

class AccountServer {
 public:
  struct Options {
    std::string fixture_json;  // the fixture file's text
    bool http2 = true;         // offer h2; HTTP/1.1 stays available
    std::string request_mac_key_text = std::string(default_request_mac_key_text());
    std::string throttle_implicit_assertion = std::string(kDefaultThrottleImplicitAssertion);
    // Benchmark baseline only: a request without session headers is served
    // in the clear as if signed in as the fixture's first account.
    bool allow_unprotected = false;
    bool record_requests = true;  // keep the raw requests for requests_seen()
    // A request body above this is answered 413.
    std::size_t max_request_bytes = std::size_t{16} << 20;
    // Called once per request with "<method> <path> -> <status> (<HTTP
    // version>)"; the query and the bodies are left out.
    std::function<void(const std::string&)> log;
  };

  // Starts serving; aborts the process on a fixture that does not read (the
  // fixture is the test's own data).
  explicit AccountServer(Options options);
  ~AccountServer();
  AccountServer(const AccountServer&) = delete;
  AccountServer& operator=(const AccountServer&) = delete;

  // "https://127.0.0.1:PORT/".
  std::string base_url() const;
  std::uint16_t port() const;
  // The PEM file of the throwaway authority that signed the certificate.
  static const std::string& ca_file();

  // The service-account token of a fixture account for this server's
  // address: `prefix` followed by the base64 (no padding) of its JSON.
  std::string service_account_token(std::string_view email, std::string_view prefix) const;
  // The same with the SDK's token prefix.
  std::string service_account_token(std::string_view email) const;
  // The JSON of an InjectedSession that the desktop application would hand
  // over for the account: a session made here without a sign-in.
  std::string injected_session_json(std::string_view email, std::uint64_t next_request_id = 1);

  // A data route: `pattern` holds path segments, "*" matching any one.
  void add_route(std::string method, std::vector<std::string> pattern, RouteHandler handler);

  // ---- misbehaviour switches ----
  // Every session made so far answers 401 from now on.
  void expire_sessions();
  // The account's devices are forgotten: the next lookup answers
  // "device-not-registered".
  void forget_devices(std::string_view email);
  // The device answers "device-deleted" until it is reauthorized.
  void delete_device(std::string_view email, std::string_view device_uuid);
  // Registration is accepted but the device stays unregistered.
  void refuse_registration(std::string_view email, bool refuse);
  // The next `count` authenticated requests answer 401 whatever they carry.
  void answer_unauthorized(int count);

  // ---- what the server saw ----
  int sign_ins() const;      // completed sign-ins
  int auth_lookups() const;  // auth lookups answered
  int throttle_rejections() const;
  struct Seen {
    std::string method;
    std::string target;
    std::string http_version;  // "HTTP/1.1" or "HTTP/2"
    int mac_version = 0;       // 1 or 2; 0 when refused before the MAC
    std::uint64_t request_id = 0;
    int status = 0;
  };
  // Authenticated requests, in arrival order.
  std::vector<Seen> authenticated_requests() const;
  struct Raw {
    std::string method, target, http_version, body;
    std::vector<std::pair<std::string, std::string>> headers;  // lower-case names
  };
  std::vector<Raw> requests_seen() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::stand_in_account
