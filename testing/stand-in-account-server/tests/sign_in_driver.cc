#include "sign_in_driver.h"

#include <ctime>

#include "qv/crypto_stl/stl.h"
#include "qv/encoding/encoding.h"
#include "qv/srp/srp.h"
#include "qv/stand_in_account/account_server.h"
#include "qv/url/url.h"
#include "server_crypto.h"

namespace qv::stand_in_account::testing {

namespace sc = server_crypto;
// Bodies keep their members in the order written, as the protocol's do.
using json = nlohmann::ordered_json;

namespace {

std::string utc(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string skid_of(const std::string& secret_key) {
  std::string clean;
  for (char c : secret_key)
    if (c != '-') clean += c;
  return clean.substr(2, 6);
}

}  // namespace

SignInDriver::SignInDriver(std::string base_url, nlohmann::json account, Options options)
    : base_(std::move(base_url)), account_(std::move(account)), options_(std::move(options)) {
  http_fetcher::FetcherOptions f;
  f.ca_file = AccountServer::ca_file();
  fetcher_ = http_fetcher::ClientHttpFetcher::build(f);
}

std::string SignInDriver::throttle_token() const {
  const nlohmann::json& t = account_["throttleSecret"];
  const std::time_t now = std::time(nullptr);
  json claims{{"iat", utc(now)}, {"exp", utc(now + 3600)}};
  json footer{{"kid", t["uuid"].get<std::string>()}};
  auto seed = sc::hex_decode(t["seed"].get<std::string>());
  return sc::paseto_v4_sign(*seed, claims.dump(), footer.dump(),
                            options_.throttle_assertion.empty() ? kDefaultThrottleImplicitAssertion
                                                                : options_.throttle_assertion);
}

http_fetcher::HeaderMap SignInDriver::base_headers() const {
  http_fetcher::HeaderMap h;
  h["X-Marrowind-Client"] = "Quorvane SDK/0.0.0";
  if (options_.send_throttle_token && account_["throttleSecret"].is_object())
    h["QV-Throttling-Token"] = throttle_token();
  return h;
}

Answer SignInDriver::post_json(const std::string& path, const nlohmann::json& body,
                               const std::optional<std::string>& session_id,
                               const std::string& method) {
  auto headers = base_headers();
  if (session_id) headers["X-Marrowind-Session-Id"] = *session_id;
  std::string text = body.is_null() ? std::string() : body.dump();
  return post_text(path, text, session_id, method);
}

Answer SignInDriver::post_text(const std::string& path, const std::string& text,
                               const std::optional<std::string>& session_id,
                               const std::string& method) {
  auto headers = base_headers();
  if (session_id) headers["X-Marrowind-Session-Id"] = *session_id;
  auto r = fetcher_->fetch(base_ + path, method, headers,
                           std::vector<std::uint8_t>(text.begin(), text.end()));
  if (!r) return {-1, r.error().display(), {}};
  return {r->status, std::string(r->body.begin(), r->body.end()), {}};
}

int SignInDriver::sign_in(bool wrong_proof) {
  const std::string email = account_["email"];
  const std::string skid = skid_of(account_["secretKey"]);
  json lookup{{"email", email},
              {"skFormat", "A3"},
              {"skid", skid},
              {"deviceUuid", account_["deviceUuid"].get<std::string>()}};
  Answer a = post_text("api/v3/auth/start", lookup.dump(), std::nullopt);
  if (a.status != 200) return a.status;
  json r = json::parse(a.body);
  if (r["status"] == "device-not-registered") {
    ++lookups_seen_not_registered;
    json device{{"uuid", account_["deviceUuid"].get<std::string>()},
                {"clientName", "Quorvane SDK"},
                {"clientVersion", "0.0.0"},
                {"name", "test"},
                {"model", "x86_64"},
                {"osName", "Linux"},
                {"osVersion", "6"},
                {"userAgent", "Quorvane SDK/0.0.0"}};
    Answer d = post_text("api/v1/device", device.dump(), r["sessionID"].get<std::string>());
    if (d.status != 200) return d.status;
    a = post_text("api/v3/auth/start", lookup.dump(), std::nullopt);
    if (a.status != 200) return a.status;
    r = json::parse(a.body);
  } else if (r["status"] == "device-deleted") {
    Answer d =
        post_text("api/v1/device/" + account_["deviceUuid"].get<std::string>() + "/reauthorize", "",
                  r["sessionID"].get<std::string>(), "PUT");
    if (d.status != 200) return d.status;
    a = post_text("api/v3/auth/start", lookup.dump(), std::nullopt);
    if (a.status != 200) return a.status;
    r = json::parse(a.body);
  }
  if (r["status"] != "ok" || r["accountKeyUuid"] != skid) return -2;
  const std::string sid = r["sessionID"];
  auto x = srp::srp_x_from_text(account_["srpX"].get<std::string>());
  srp::UserAuth params;
  params.method = r["userAuth"]["method"];
  params.alg = r["userAuth"]["alg"];
  params.iterations = r["userAuth"]["iterations"];
  params.salt = *encoding::base64url_decode(r["userAuth"]["salt"].get<std::string>());
  auto client = srp::srp_client_new(*x, email, skid, params);
  if (!client) return -3;
  Answer b = post_text("api/v2/auth",
                       json{{"userA", srp::srp_number_to_hex(client->public_a())}}.dump(), sid);
  if (b.status != 200) return b.status;
  auto big_b = srp::srp_number_from_hex(json::parse(b.body)["userB"].get<std::string>());
  auto proof = srp::srp_client_proof(std::move(*client), *big_b);
  if (!proof) return -4;
  std::string m1 = proof->client_verify_hash();
  // Until a key is agreed, requests go out under a key the server never had.
  session_id_ = sid;
  key_.emplace(*crypto::SessionKey::from_raw(sid, std::vector<std::uint8_t>(32, 7)));
  if (wrong_proof) m1[0] = m1[0] == 'A' ? 'B' : 'A';
  Answer c = post_text("api/v2/auth/confirm-key", json{{"clientVerifyHash", m1}}.dump(), sid);
  if (c.status != 200) return c.status;
  auto m2 = encoding::base64url_decode(json::parse(c.body)["serverVerifyHash"].get<std::string>());
  auto k = srp::srp_verify_server_proof(std::move(*proof), *m2);
  if (!k) return -5;
  auto sk = srp::srp_session_key_from_bytes(sid, std::move(*k));
  if (!sk) return -6;
  key_.emplace(std::move(*sk));
  next_id_ = 1 + (std::time(nullptr) % 1000);
  Answer done = request("POST", "api/v2/auth/complete",
                        json{{"client", "Quorvane SDK/0.0.0"}, {"device", nullptr}}.dump());
  if (done.status != 200) return done.status;
  if (json::parse(done.body)["userUuid"] != account_["userUuid"].get<std::string>()) return -7;
  return 0;
}

Answer SignInDriver::request(const std::string& method, const std::string& path_and_query,
                             const std::string& body, std::optional<std::uint64_t> request_id,
                             bool tamper_mac) {
  const std::string url_text = base_ + path_and_query;
  auto url = url::parse(url_text);
  const std::uint64_t id = request_id ? *request_id : next_id_++;
  auto headers = base_headers();
  headers["X-Marrowind-Session-Id"] = session_id_;
  std::string sent;
  std::optional<crypto_stl::StlKeys> keys;
  crypto_stl::StlResponseContext answer_ctx;
  const bool has_body = crypto_stl::method_has_body(method);
  if (!options_.stl_v2) {
    headers["X-Marrowind-MAC"] = crypto::session_request_mac(*key_, method, *url, id);
    if (has_body) sent = key_->symmetric_key().encrypt_to_jweb(encoding::bytes_of(body))->to_json();
  } else {
    keys.emplace(crypto_stl::StlKeys::derive(*key_, 0));
    std::string pq = url->pathname() + url->search();
    crypto_stl::StlMacContext ctx{
        SecretString(session_id_), method, url->hostname(), pq, id, has_body};
    auto sealed = crypto_stl::stl_seal_request(
        *keys, std::move(ctx),
        has_body ? encoding::bytes_of(body) : std::span<const std::uint8_t>());
    headers["X-Marrowind-MAC"] = sealed->header;
    answer_ctx = sealed->response_context();
    auto bytes = crypto_stl::stl_encode_request_envelope(std::move(*sealed));
    sent.assign(bytes->begin(), bytes->end());
  }
  if (tamper_mac) {
    // A character inside the tag (the last one also holds unused bits).
    std::string& mac = headers["X-Marrowind-MAC"];
    char& c = mac[mac.size() - 10];
    c = c == 'A' ? 'B' : 'A';
  }
  auto r = fetcher_->fetch(url_text, method, headers,
                           std::vector<std::uint8_t>(sent.begin(), sent.end()));
  if (!r) return {-1, r.error().display(), {}};
  Answer a{r->status, std::string(r->body.begin(), r->body.end()), {}};
  if (a.status < 200 || a.status > 299) return a;
  if (!options_.stl_v2) {
    auto plain = key_->decrypt_response_body(a.body);
    if (!plain) return {-8, "answer does not open", {}};
    a.body = std::string(plain->view());
  } else {
    auto plain = crypto_stl::stl_open_response(*keys, answer_ctx, encoding::bytes_of(a.body));
    if (!plain) return {-9, plain.error().debug_string(), {}};
    a.body = std::string(plain->view());
  }
  return a;
}

}  // namespace qv::stand_in_account::testing
