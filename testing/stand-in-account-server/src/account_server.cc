/*
 * Plays the account server for tests: it signs clients in with SRP against accounts loaded from a
 * JSON fixture, then answers their authenticated requests. A sign-in runs as auth/start, device
 * registration or reauthorization where needed, auth, auth/confirm-key and auth/complete. A
 * session id first names a pending entry, which a correct proof replaces with a session holding
 * the shared key. Later requests are checked against that session, passed to the built-in account
 * route or an added handler, and their successful answers sealed with its keys. The accounts,
 * sessions, routes and counters sit in one Impl behind one mutex, which is released while an added
 * handler runs.
 */
#include "qv/stand_in_account/account_server.h"

#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "qv/crypto/session_key.h"
#include "qv/service_account/service_account_error.h"
#include "qv/test_https/https_server.h"
#include "server_crypto.h"

namespace qv::stand_in_account {

namespace sc = server_crypto;
using Json = nlohmann::ordered_json;
using sc::Bytes;
using test_https::HttpsServer;

std::string_view default_request_mac_key_text() { return crypto::kRequestMacKeyText; }

namespace {

// Ends the whole process instead of returning an error, so code after a call to it may rely on the
// condition that was tested.
[[noreturn]] void bad_fixture(const std::string& what) {
  std::fprintf(stderr, "stand-in account server: fixture: %s\n", what.c_str());
  std::abort();
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A new session id: 16 random bytes as lower-case unpadded base32.
std::string new_session_id() {
  static constexpr char kAlpha[] = "abcdefghijklmnopqrstuvwxyz234567";
  Bytes b = sc::random_bytes(16);
  std::string out;
  // acc holds bits not yet written and bits counts them. The 16 bytes are 128 bits, which give 25
  // full groups of 5 and 3 left over, so an id has 26 characters.
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::uint8_t v : b) {
    acc = (acc << 8) | v;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      out += kAlpha[(acc >> bits) & 31];
    }
    // Dropping the bits already written keeps acc small, so the next shift by 8 cannot push live
    // bits out of the 32.
    acc &= (1u << bits) - 1;
  }
  if (bits) out += kAlpha[(acc << (5 - bits)) & 31];
  return out;
}

// The secret key's account key id: the 6 characters after the 2-character
// version once the text is upper-cased and cut to the key alphabet.
std::string secret_key_id(std::string_view secret_key) {
  // The alphabet has no 0, 1, I, O or U, so those are dropped along with dashes and spaces. For
  // example, "a3-abcdef-gh" becomes "A3ABCDEFGH", whose key id is "ABCDEF".
  static constexpr std::string_view kAlphabet = "23456789ABCDEFGHJKLMNPQRSTVWXYZ";
  std::string clean;
  for (char c : secret_key) {
    char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (kAlphabet.find(u) != std::string_view::npos) clean += u;
  }
  // Fewer than 8 usable characters give an empty id rather than a short one.
  return clean.size() >= 8 ? clean.substr(2, 6) : std::string();
}

std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The test leaves room for two digits after the "%". "a%2Fb" becomes "a/b", while a "%"
    // without two hexadecimal digits after it is copied unchanged.
    if (s[i] == '%' && i + 3 <= s.size()) {
      auto hex = sc::hex_decode(s.substr(i + 1, 2));
      if (hex) {
        out += static_cast<char>((*hex)[0]);
        // Together with the loop's own step this passes over all three characters of the escape.
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Standard base64; `padded` adds the "=" characters.
std::string base64_std(std::string_view s, bool padded) {
  static constexpr char kAlpha[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (unsigned char c : s) {
    acc = (acc << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += kAlpha[(acc >> bits) & 63];
    }
    acc &= (1u << bits) - 1;
  }
  // Left-over bits are filled with zeros on the right to make a last character. The single byte
  // "a" (0x61) gives "YQ", or "YQ==" when padded.
  if (bits) out += kAlpha[(acc << (6 - bits)) & 63];
  while (padded && out.size() % 4) out += '=';
  return out;
}

// Decides both whether a v1 request must carry a sealed body and what the v2 context says about
// the body, so a change here alters which MACs are accepted.
bool method_has_body(std::string_view m) { return m == "POST" || m == "PUT" || m == "PATCH"; }

// "2026-01-31T08:15:00Z" to seconds since the epoch.
std::optional<std::int64_t> parse_utc(std::string_view text) {
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != 'Z')
    return std::nullopt;
  // Reads n digits from a fixed position. A character that is not a digit gives -1, which the sign
  // checks below turn into a refusal.
  auto num = [&](std::size_t at, std::size_t n) -> int {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  struct tm t {};
  // struct tm counts years from 1900 and months from 0, so 2026-01 is stored as 126 and 0. Years
  // before 1900 and month 00 come out negative and are refused.
  t.tm_year = num(0, 4) - 1900;
  t.tm_mon = num(5, 2) - 1;
  t.tm_mday = num(8, 2);
  t.tm_hour = num(11, 2);
  t.tm_min = num(14, 2);
  t.tm_sec = num(17, 2);
  if (t.tm_year < 0 || t.tm_mon < 0 || t.tm_mday < 0 || t.tm_hour < 0 || t.tm_min < 0 ||
      t.tm_sec < 0)
    return std::nullopt;
  // timegm reads the fields as UTC; mktime would shift the result by the local time zone of the
  // test machine.
  return static_cast<std::int64_t>(timegm(&t));
}

// Writes the same 20-character form that parse_utc accepts, so 0 becomes "1970-01-01T00:00:00Z".
std::string utc_text(std::int64_t t) {
  time_t tt = static_cast<time_t>(t);
  struct tm tm {};
  gmtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

HttpsServer::Response answer(int status, std::string body = {}) {
  HttpsServer::Response r;
  r.status = status;
  r.body = std::move(body);
  // An empty body gets no Content-Type, which lets sealed() start from an empty answer and add its
  // own type without a second header.
  if (!r.body.empty()) r.headers.emplace_back("Content-Type", "application/json");
  return r;
}

HttpsServer::Response json_answer(const Json& j) { return answer(200, j.dump()); }

// One fixture account as the server knows it, plus the device states and switches that tests
// change while it runs.
struct Account {
  Json record;  // the fixture entry, for the token
  std::string email;
  std::string user_uuid;
  std::string skid;
  Json user_auth;
  Bytes salt;
  Bytes verifier;
  // No value means that the account has no throttle secret, and its requests then need no throttle
  // token.
  std::optional<std::string> throttle_uuid;
  Bytes throttle_public_key;
  Bytes throttle_seed;  // only for the tokens of injected sessions
  Json attributes;
  enum class Device { kOk, kDeleted };
  // A device missing from the map is reported as not registered, which differs from an entry
  // marked kDeleted: only the latter can be reauthorized.
  std::map<std::string, Device> devices;
  // While set, registration still answers success but stores nothing, so the next auth/start
  // reports the device as not registered again.
  bool refuse_registration = false;
};

// A sign-in between auth/start and a confirmed key. It is tied to the device named at the start.
struct Pending {
  std::string email;
  std::string device_uuid;
  // Fixed when the sign-in starts. Registering or reauthorizing the device does not update it, so
  // the client must call auth/start again before SRP can begin.
  bool device_ok = false;
  std::optional<sc::SrpServerStart> srp;
  // The client's public value, kept because the proof is computed in a later request.
  Bytes big_a;
};

// A session whose key both sides have proved. It accepts nothing but auth/complete until complete
// is set, and refuses auth/complete afterwards.
struct Session {
  std::string email;
  Bytes key;         // K, 32 bytes
  Bytes v1_mac_key;  // HMAC-SHA256 over the MAC key text
  bool complete = false;
  bool expired = false;
  // Ids may arrive in any order, but each is accepted once per session.
  std::set<std::uint64_t> used_ids;
};

struct Route {
  std::string method;
  std::vector<std::string> pattern;
  RouteHandler handler;
};

// The throttle token that the desktop application would hold for a session
// it hands over.
std::string throttle_token_of(const Account& a, const AccountServer::Options& o) {
  // Both times come from a single clock reading, because throttle_ok demands a lifetime of exactly
  // 3600 seconds. The account must have a throttle uuid, as it is dereferenced below.
  const std::int64_t now = ::time(nullptr);
  Json claims;
  claims["iat"] = utc_text(now);
  claims["exp"] = utc_text(now + 3600);
  Json footer;
  footer["kid"] = *a.throttle_uuid;
  return sc::paseto_v4_sign(a.throttle_seed, claims.dump(), footer.dump(),
                            o.throttle_implicit_assertion);
}

}  // namespace

// The server's state and request handling. options and http are set during construction and only
// read while serving; the rest is guarded by mu. The mutex is not recursive, so code holding it
// must not call a public method that locks it again.
struct AccountServer::Impl {
  Options options;
  mutable std::mutex mu;
  // Filled by load() and never erased from, so a pointer to an account stays valid for the
  // server's life, and the email in a pending entry or session always finds its account.
  std::map<std::string, Account, std::less<>> accounts;  // by email
  // The account that answers requests without a session when allow_unprotected is on.
  std::string first_email;
  std::map<std::string, Pending> pending;   // by session id, before completion
  std::map<std::string, Session> sessions;  // by session id, once confirmed
  std::vector<Route> routes;
  int unauthorized_left = 0;
  int sign_ins = 0;
  int lookups = 0;
  int throttle_rejections = 0;
  std::vector<Seen> seen;
  std::unique_ptr<HttpsServer> http;

  void load(const std::string& text) {
    // Parsing with exceptions turned off yields a discarded value for malformed text, which then
    // fails the is_object test. The request handlers parse bodies in the same way.
    Json f = Json::parse(text, nullptr, false);
    if (!f.is_object() || !f.contains("accounts") || !f["accounts"].is_array())
      bad_fixture("an object with an array \"accounts\" is expected");
    for (const Json& e : f["accounts"]) {
      Account a;
      a.record = e;
      auto str = [&](const char* key) {
        if (!e.contains(key) || !e[key].is_string()) bad_fixture(std::string("missing ") + key);
        return e[key].get<std::string>();
      };
      a.email = lower(str("email"));
      a.user_uuid = str("userUuid");
      // accountKeyUuid wins when present; secretKey is required only when the id has to be derived
      // from it.
      a.skid = e.contains("accountKeyUuid") ? e["accountKeyUuid"].get<std::string>()
                                            : secret_key_id(str("secretKey"));
      a.user_auth = e.value("userAuth", Json::object());
      auto salt = sc::b64url_decode(a.user_auth.value("salt", ""));
      if (!salt) bad_fixture("userAuth.salt is not base64url");
      a.salt = *salt;
      // Creating the account gives the server its verifier; x stays with
      // the token.
      auto x = sc::hex_decode(str("srpX"));
      if (!x) bad_fixture("srpX is not hexadecimal");
      auto v = sc::srp_verifier(*x);
      if (!v) bad_fixture("srpX is out of range");
      a.verifier = *v;
      if (e.contains("throttleSecret") && e["throttleSecret"].is_object()) {
        const Json& t = e["throttleSecret"];
        auto seed = sc::hex_decode(t.value("seed", ""));
        auto pub = seed ? sc::ed25519_public_key(*seed) : std::nullopt;
        if (!pub) bad_fixture("throttleSecret.seed is not a 32-byte hex seed");
        a.throttle_uuid = t.value("uuid", "");
        a.throttle_public_key = *pub;
        a.throttle_seed = *seed;
      }
      a.attributes = e.value("accountAttributes", Json());
      if (e.contains("devices"))
        for (const Json& d : e["devices"]) a.devices[d.get<std::string>()] = Account::Device::kOk;
      if (first_email.empty()) first_email = a.email;
      // emplace does not replace, so when two entries share an email, ignoring case, the first one
      // stays.
      accounts.emplace(a.email, std::move(a));
    }
  }

  // Returns the first header of that name. The comparison is exact and callers pass lower-case
  // names, so names in another case are not found.
  static std::optional<std::string> header(const HttpsServer::Request& r, std::string_view name) {
    for (const auto& [n, v] : r.headers)
      if (n == name) return v;
    return std::nullopt;
  }

  // The throttle token of an account that has a throttle secret.
  bool throttle_ok(const Account& a, const HttpsServer::Request& r) {
    // Expects mu to be held, since a refusal changes a counter.
    if (!a.throttle_uuid) return true;
    auto token = header(r, "qv-throttling-token");
    bool ok = false;
    if (token) {
      auto t =
          sc::paseto_v4_verify(*token, a.throttle_public_key, options.throttle_implicit_assertion);
      if (t) {
        Json claims = Json::parse(t->payload, nullptr, false);
        Json footer = Json::parse(t->footer, nullptr, false);
        std::optional<std::int64_t> iat, exp;
        // The size test comes first because operator[] adds a missing key as null. A token with
        // two other claims therefore still fails, at the is_string tests.
        if (claims.is_object() && claims.size() == 2 && claims["iat"].is_string() &&
            claims["exp"].is_string()) {
          iat = parse_utc(claims["iat"].get<std::string>());
          exp = parse_utc(claims["exp"].get<std::string>());
        }
        const std::int64_t now = ::time(nullptr);
        // The lifetime must be exactly an hour, and the issue time may lie up to 60 seconds ahead
        // of this clock. A token issued at 12:00:00 is accepted from 11:59:00 until 12:59:59. The
        // footer must hold nothing but the account's own throttle uuid as kid.
        ok = iat && exp && *exp - *iat == 3600 && *iat <= now + 60 && now < *exp &&
             footer.is_object() && footer.size() == 1 && footer["kid"].is_string() &&
             footer["kid"].get<std::string>() == *a.throttle_uuid;
      }
    }
    // A missing or unreadable token counts as a rejection just like an expired one.
    if (!ok) ++throttle_rejections;
    return ok;
  }

  // A request target taken apart. path and query stay as received, because the MAC is computed
  // over them; only the segments are decoded.
  struct Target {
    std::string path;
    std::string query;
    // Tells "/x?" from "/x": the query is empty in both, but the v2 MAC covers the question mark.
    bool has_query = false;
    std::vector<std::string> segments;
  };
  static Target split_target(const std::string& target) {
    Target t;
    std::size_t q = target.find('?');
    t.path = target.substr(0, q);
    if (q != std::string::npos) {
      t.has_query = true;
      t.query = target.substr(q + 1);
    }
    // Starts after the leading slash. "/api/v1" gives "api" and "v1", while a trailing slash adds
    // an empty last segment, so "/api/v1/" does not match a two-part pattern.
    std::size_t at = 1;
    while (at <= t.path.size()) {
      std::size_t slash = t.path.find('/', at);
      if (slash == std::string::npos) slash = t.path.size();
      // Decoding after the split keeps an encoded slash (%2F) inside its segment instead of
      // starting a new one.
      t.segments.push_back(percent_decode(std::string_view(t.path).substr(at, slash - at)));
      at = slash + 1;
    }
    return t;
  }
  // A "*" stands for exactly one segment, so the pattern and the path must have the same number of
  // parts.
  static bool matches(const std::vector<std::string>& pattern,
                      const std::vector<std::string>& segments) {
    if (pattern.size() != segments.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i)
      if (pattern[i] != "*" && pattern[i] != segments[i]) return false;
    return true;
  }

  HttpsServer::Response handle(const HttpsServer::Request& r) {
    HttpsServer::Response out = dispatch(r);
    // dispatch has released the mutex by now, so the log callback does not run under it. The query
    // is cut from the logged target.
    if (options.log)
      options.log(r.method + " " + r.target.substr(0, r.target.find('?')) + " -> " +
                  std::to_string(out.status) + " (" + r.version + ")");
    return out;
  }

  HttpsServer::Response dispatch(const HttpsServer::Request& r) {
    Target t = split_target(r.target);
    const auto& s = t.segments;
    // The client header is required on every route, before any account or session is looked up.
    if (!header(r, "x-marrowind-client")) return answer(400);
    if (r.method == "POST" && matches({"api", "v3", "auth", "start"}, s)) return auth_start(r);
    if (r.method == "POST" && matches({"api", "v1", "device"}, s)) return register_device(r);
    if (r.method == "PUT" && matches({"api", "v1", "device", "*", "reauthorize"}, s))
      return reauthorize(r, s[3]);
    if (r.method == "POST" && matches({"api", "v2", "auth"}, s)) return srp_start(r);
    if (r.method == "POST" && matches({"api", "v2", "auth", "confirm-key"}, s))
      return confirm_key(r);
    // auth/complete also goes this way: it is the first request that must carry a MAC under the
    // new session key.
    return authenticated(r, t);
  }

  HttpsServer::Response auth_start(const HttpsServer::Request& r) {
    Json body = Json::parse(r.body, nullptr, false);
    if (!body.is_object()) return answer(400);
    for (const char* key : {"email", "skFormat", "skid", "deviceUuid"})
      if (!body.contains(key) || !body[key].is_string()) return answer(400);
    std::lock_guard lock(mu);
    auto it = accounts.find(lower(body["email"].get<std::string>()));
    if (it == accounts.end()) return answer(404);
    Account& a = it->second;
    // The throttle check needs the account's public key, so it can only follow the lookup; an
    // unknown email answers 404 whatever token came with it.
    if (!throttle_ok(a, r)) return answer(403);
    if (body.contains("userUuid") &&
        (!body["userUuid"].is_string() || body["userUuid"].get<std::string>() != a.user_uuid))
      return answer(401);
    // Only starts that passed the throttle and userUuid checks are counted.
    ++lookups;
    std::string device = body["deviceUuid"].get<std::string>();
    std::string sid = new_session_id();
    Pending p{a.email, device, false, std::nullopt, {}};
    auto d = a.devices.find(device);
    std::string status = "device-not-registered";
    if (d != a.devices.end()) {
      status = d->second == Account::Device::kOk ? "ok" : "device-deleted";
      p.device_ok = d->second == Account::Device::kOk;
    }
    // Each start gets its own entry, so several sign-ins of one account can be pending side by
    // side.
    pending[sid] = std::move(p);
    Json out;
    out["status"] = status;
    out["accountKeyUuid"] = a.skid;
    out["sessionID"] = sid;
    out["userAuth"] = a.user_auth;
    return json_answer(out);
  }

  // The pending sign-in named by the session header, with its account.
  std::pair<Pending*, Account*> pending_of(const HttpsServer::Request& r) {
    auto sid = header(r, "x-marrowind-session-id");
    if (!sid) return {nullptr, nullptr};
    auto p = pending.find(*sid);
    if (p == pending.end()) return {nullptr, nullptr};
    return {&p->second, &accounts.find(p->second.email)->second};
  }

  HttpsServer::Response register_device(const HttpsServer::Request& r) {
    Json body = Json::parse(r.body, nullptr, false);
    static constexpr const char* kKeys[] = {"uuid",  "clientName", "clientVersion", "name",
                                            "model", "osName",     "osVersion",     "userAgent"};
    // With exactly 8 members required, the index in the loop below cannot run past kKeys. The JSON
    // type keeps members in the order received, so the order of the keys is checked too.
    if (!body.is_object() || body.size() != 8) return answer(400);
    std::size_t i = 0;
    for (auto it = body.begin(); it != body.end(); ++it, ++i)
      if (it.key() != kKeys[i] || !it.value().is_string()) return answer(400);
    std::lock_guard lock(mu);
    auto [p, a] = pending_of(r);
    if (!p) return answer(401);
    if (!throttle_ok(*a, r)) return answer(403);
    // Only the device named at the start of this sign-in may be registered through it.
    if (body["uuid"].get<std::string>() != p->device_uuid) return answer(400);
    if (!a->refuse_registration) a->devices[p->device_uuid] = Account::Device::kOk;
    return json_answer(Json::object());
  }

  HttpsServer::Response reauthorize(const HttpsServer::Request& r, const std::string& device) {
    if (!r.body.empty()) return answer(400);
    std::lock_guard lock(mu);
    auto [p, a] = pending_of(r);
    if (!p) return answer(401);
    if (!throttle_ok(*a, r)) return answer(403);
    auto d = a->devices.find(device);
    // The device in the path must be the one from the start and still have an entry. One never
    // registered, or since forgotten, answers 404.
    if (device != p->device_uuid || d == a->devices.end()) return answer(404);
    d->second = Account::Device::kOk;
    return json_answer(Json::object());
  }

  HttpsServer::Response srp_start(const HttpsServer::Request& r) {
    Json body = Json::parse(r.body, nullptr, false);
    if (!body.is_object() || !body.contains("userA") || !body["userA"].is_string())
      return answer(400);
    std::string hex = body["userA"].get<std::string>();
    // A number written without its leading zero can have an odd count of digits; "abc" is read as
    // "0abc".
    if (hex.size() % 2) hex.insert(0, "0");
    auto big_a = sc::hex_decode(hex);
    if (!big_a || !sc::srp_acceptable_a(*big_a)) return answer(400);
    std::lock_guard lock(mu);
    auto [p, a] = pending_of(r);
    if (!p) return answer(401);
    if (!throttle_ok(*a, r)) return answer(403);
    // The device must be in order before the exchange starts.
    if (!p->device_ok || p->srp) return answer(403);
    p->big_a = *big_a;
    p->srp = sc::srp_server_start(a->verifier);
    Json out;
    // Whole bytes: the client reads an even number of digits.
    std::string b = sc::srp_hex(p->srp->big_b);
    if (b.size() % 2) b.insert(0, "0");
    out["userB"] = b;
    return json_answer(out);
  }

  HttpsServer::Response confirm_key(const HttpsServer::Request& r) {
    Json body = Json::parse(r.body, nullptr, false);
    if (!body.is_object() || !body.contains("clientVerifyHash") ||
        !body["clientVerifyHash"].is_string())
      return answer(400);
    auto m1 = sc::b64url_decode(body["clientVerifyHash"].get<std::string>());
    std::lock_guard lock(mu);
    auto [p, a] = pending_of(r);
    if (!p || !p->srp) return answer(401);
    if (!throttle_ok(*a, r)) return answer(403);
    std::string sid = *header(r, "x-marrowind-session-id");
    auto proof = sc::srp_server_proof(*p->srp, a->verifier, p->big_a, a->email, a->skid, a->salt);
    // A hash that is not base64url is treated as a wrong proof, not as a malformed request, and so
    // ends the sign-in too.
    if (!proof || !m1 || !sc::constant_time_equal(*m1, proof->m1)) {
      // A wrong proof ends this sign-in; the client starts again.
      pending.erase(sid);
      return answer(401);
    }
    Session s;
    s.email = a->email;
    s.key = proof->key;
    s.v1_mac_key = sc::v1_mac_key(s.key, options.request_mac_key_text);
    sessions[sid] = std::move(s);
    // Invalidates p, so everything needed from the pending entry has to be taken before this. The
    // session keeps the same id, now looked up in sessions.
    pending.erase(sid);
    Json out;
    out["serverVerifyHash"] = sc::b64url(proof->m2);
    return json_answer(out);
  }

  // What check() learns about a request and sealed() needs to answer it: the session, the MAC
  // version and, for v2, the header and derived keys.
  struct Checked {
    Session* session = nullptr;
    Account* account = nullptr;
    std::string sid;
    int mac_version = 0;
    sc::StlMacHeader v2;
    sc::StlServerKeys keys;
    std::string plain;
  };

  // Session, throttle token, MAC, request id and body of an authenticated
  // request; the status to answer when one of them fails.
  int check(const HttpsServer::Request& r, const Target& t, bool completion, Checked& c,
            Seen& seen) {
    auto sid = header(r, "x-marrowind-session-id");
    if (!sid) return 401;
    auto it = sessions.find(*sid);
    // complete must differ from completion: auth/complete needs a session not yet completed, and
    // every other request needs a completed one.
    if (it == sessions.end() || it->second.expired || it->second.complete == completion) return 401;
    c.sid = *sid;
    c.session = &it->second;
    c.account = &accounts.find(c.session->email)->second;
    // Sits after the session lookup, so requests without a usable session do not use up the forced
    // refusals.
    if (unauthorized_left > 0) {
      --unauthorized_left;
      return 401;
    }
    if (!throttle_ok(*c.account, r)) return 403;
    auto mac = header(r, "x-marrowind-mac");
    if (!mac) return 401;
    // Cuts the port, so "localhost:8443" becomes "localhost". Without a colon rfind returns npos
    // and the whole text is kept.
    std::string host = r.authority.substr(0, r.authority.rfind(':'));
    if (mac->rfind("v1|", 0) == 0) {
      c.mac_version = 1;
      // Searches from behind the "v1|" prefix; in "v1|42|..." the id text is "42".
      std::size_t bar = mac->find('|', 3);
      if (bar == std::string::npos) return 401;
      std::string id_text = mac->substr(3, bar - 3);
      // An id has one accepted spelling: digits only, no leading zero, and at most 20 characters,
      // the length of the largest 64-bit number.
      if (id_text.empty() || id_text.size() > 20 ||
          id_text.find_first_not_of("0123456789") != std::string::npos ||
          (id_text.size() > 1 && id_text[0] == '0'))
        return 401;
      std::uint64_t id = std::strtoull(id_text.c_str(), nullptr, 10);
      // Noted before the MAC is verified, so a refused request is also listed with the id it
      // claimed.
      seen.request_id = id;
      std::string expected =
          sc::v1_mac_header(c.session->v1_mac_key, c.sid, r.method, host, t.path, t.query, id);
      if (!sc::constant_time_equal(sc::bytes_of(expected), sc::bytes_of(*mac))) return 401;
      // The id is recorded only once the MAC fits, so a request with a wrong MAC does not use it
      // up. A body that then fails to open answers 400, and its id stays used.
      if (!c.session->used_ids.insert(id).second) return 401;
      if (method_has_body(r.method)) {
        auto opened = sc::open_jweb(c.session->key, c.sid, r.body);
        if (!opened.error.empty()) return 400;
        c.plain = sc::text_of(opened.plain);
      } else if (!r.body.empty()) {
        return 400;
      }
    } else if (mac->rfind("v2|", 0) == 0) {
      c.mac_version = 2;
      auto h = sc::parse_v2_header(*mac);
      if (!h) return 401;
      seen.request_id = h->request_id;
      c.v2 = *h;
      // The keys depend on the process id in the header, so they are derived per request and kept
      // for sealing the answer.
      c.keys = sc::stl_keys(c.session->key, h->process_id);
      std::string path_and_query = t.has_query ? t.path + "?" + t.query : t.path;
      Bytes ctx = sc::stl_context(c.sid, h->request_id, r.method, host, path_and_query,
                                  method_has_body(r.method));
      if (!sc::constant_time_equal(sc::hmac_sha384(c.keys.mac_key, ctx), h->tag)) return 401;
      if (!c.session->used_ids.insert(h->request_id).second) return 401;
      // The transport sends no content with GET, so its sealed empty body
      // never arrives; every other method carries the envelope.
      if (!(r.body.empty() && (r.method == "GET" || r.method == "HEAD"))) {
        auto opened = sc::stl_open_request(c.keys, c.sid, *h, sc::bytes_of(r.body));
        if (!opened.error.empty()) return 400;
        c.plain = sc::text_of(opened.plain);
      }
    } else {
      return 401;
    }
    return 0;
  }

  HttpsServer::Response sealed(const Checked& c, const RouteAnswer& a) {
    // Errors go out in plain form; only a 2xx answer is sealed.
    if (a.status < 200 || a.status > 299) return answer(a.status, a.body);
    if (c.mac_version == 1)
      return answer(a.status, sc::seal_jweb(c.session->key, c.sid, sc::bytes_of(a.body)));
    Bytes env = sc::stl_seal_response(c.keys, c.sid, c.v2, sc::bytes_of(a.body));
    HttpsServer::Response out = answer(a.status);
    out.body = sc::text_of(env);
    out.headers.emplace_back("Content-Type", "application/octet-stream");
    return out;
  }

  RouteAnswer route(const std::string& email, const HttpsServer::Request& r, const Target& t,
                    std::string plain, std::unique_lock<std::mutex>& lock) {
    const auto& s = t.segments;
    // Tested before the added routes, so a handler added for the same method and path is never
    // reached.
    if (r.method == "GET" && matches({"api", "v3", "account"}, s)) {
      const Account& a = accounts.find(email)->second;
      if (a.attributes.is_null()) return {404, {}};
      return {200, a.attributes.dump()};
    }
    for (const Route& route : routes) {
      if (route.method != r.method || !matches(route.pattern, s)) continue;
      // Copied because add_route may grow the vector while the lock is released, which would leave
      // a reference into it dangling.
      RouteHandler h = route.handler;
      RouteRequest req{email, r.method, s, t.query, std::move(plain)};
      // Data routes may take their time; they run without the server's lock.
      lock.unlock();
      RouteAnswer out = h(req);
      // Callers expect the lock to be held again on return. Sessions may have changed in between,
      // so a Session pointer taken earlier must be looked up anew.
      lock.lock();
      return out;
    }
    return {404, {}};
  }

  HttpsServer::Response authenticated(const HttpsServer::Request& r, const Target& t) {
    const bool completion =
        r.method == "POST" && matches({"api", "v2", "auth", "complete"}, t.segments);
    std::unique_lock lock(mu);
    // Such a request skips all checks, gets a plain answer and is not listed in seen.
    if (options.allow_unprotected && !header(r, "x-marrowind-session-id") && !completion) {
      RouteAnswer a = route(first_email, r, t, r.body, lock);
      return answer(a.status, a.body);
    }
    Seen seen{r.method, r.target, r.version, 0, 0, 0};
    Checked c;
    int status = check(r, t, completion, c, seen);
    seen.mac_version = c.mac_version;
    HttpsServer::Response out;
    if (status != 0) {
      out = answer(status);
    } else if (completion) {
      Json body = Json::parse(c.plain, nullptr, false);
      // device must be present and null; leaving it out is refused. A refused completion leaves
      // the session incomplete, so the client can try again under a new request id.
      if (!body.is_object() || !body.contains("client") || !body["client"].is_string() ||
          !body.contains("device") || !body["device"].is_null()) {
        out = answer(400);
      } else {
        c.session->complete = true;
        ++sign_ins;
        Json j;
        j["userUuid"] = c.account->user_uuid;
        out = sealed(c, {200, j.dump()});
      }
    } else {
      std::string email = c.account->email;
      RouteAnswer a = route(email, r, t, std::move(c.plain), lock);
      // The session may have gone while the route ran unlocked.
      auto again = sessions.find(c.sid);
      if (again == sessions.end()) {
        out = answer(401);
      } else {
        c.session = &again->second;
        out = sealed(c, a);
      }
    }
    seen.status = out.status;
    // Added once the answer is known, so requests that overlap are listed in the order they
    // finished, not the order they arrived.
    this->seen.push_back(seen);
    return out;
  }
};

AccountServer::AccountServer(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->load(impl_->options.fixture_json);
  HttpsServer::Options http;
  http.http2 = impl_->options.http2;
  http.record_requests = impl_->options.record_requests;
  http.max_body_bytes = impl_->options.max_request_bytes;
  // Created last, because requests may arrive as soon as the server exists and the handler needs
  // the options and accounts in place.
  impl_->http = std::make_unique<HttpsServer>(
      [impl = impl_.get()](const HttpsServer::Request& r) { return impl->handle(r); }, http);
}

// The HTTPS server goes first, while the state that its handler points to still exists.
AccountServer::~AccountServer() { impl_->http.reset(); }

std::string AccountServer::base_url() const { return impl_->http->loopback_url("/"); }
std::uint16_t AccountServer::port() const { return impl_->http->port(); }
const std::string& AccountServer::ca_file() { return test_https::test_ca_file(); }

std::string AccountServer::service_account_token(std::string_view email,
                                                 std::string_view prefix) const {
  std::lock_guard lock(impl_->mu);
  auto it = impl_->accounts.find(lower(std::string(email)));
  if (it == impl_->accounts.end()) bad_fixture("no account " + std::string(email));
  const Json& e = it->second.record;
  Json t;
  t["signInAddress"] = base_url();
  // Fields absent from the fixture entry are left out of the token rather than written as null.
  for (const char* key :
       {"email", "secretKey", "srpX", "muk", "userAuth", "deviceUuid", "throttleSecret"})
    if (e.contains(key)) t[key] = e[key];
  return std::string(prefix) + base64_std(t.dump(), false);
}

std::string AccountServer::service_account_token(std::string_view email) const {
  return service_account_token(email, service_account::kTokenPrefix);
}

std::string AccountServer::injected_session_json(std::string_view email,
                                                 std::uint64_t next_request_id) {
  std::lock_guard lock(impl_->mu);
  auto it = impl_->accounts.find(lower(std::string(email)));
  if (it == impl_->accounts.end()) bad_fixture("no account " + std::string(email));
  const Account& a = it->second;
  std::string sid = new_session_id();
  Session s;
  s.email = a.email;
  s.key = sc::random_bytes(32);
  s.v1_mac_key = sc::v1_mac_key(s.key, impl_->options.request_mac_key_text);
  // The session counts as signed in from the start, so no SRP exchange or auth/complete is needed
  // and sign_ins does not change.
  s.complete = true;
  Json raw_key;
  raw_key["kty"] = "oct";
  raw_key["kid"] = sid;
  raw_key["alg"] = "A256GCM";
  // The key is base64url inside the JWK, and the JWK text as a whole is then encoded as padded
  // standard base64 for rawKey. This must be read before s is moved into the map.
  raw_key["k"] = sc::b64url(s.key);
  raw_key["ext"] = true;
  raw_key["key_ops"] = Json::array({"encrypt", "decrypt"});
  impl_->sessions[sid] = std::move(s);
  Json j;
  j["rawUrl"] = base_url();
  j["uuid"] = sid;
  j["rawKey"] = base64_std(raw_key.dump(), true);
  j["auk"] = base64_std(a.record.value("muk", Json::object()).dump(), true);
  j["userUuid"] = a.user_uuid;
  // Only passed on to the client. The new session has no used ids, so the server accepts whichever
  // id comes first.
  j["nextRequestId"] = next_request_id;
  j["throttleToken"] = a.throttle_uuid ? throttle_token_of(a, impl_->options) : std::string();
  return j.dump();
}

void AccountServer::add_route(std::string method, std::vector<std::string> pattern,
                              RouteHandler handler) {
  std::lock_guard lock(impl_->mu);
  // Routes are tried in the order added, so a specific pattern must be added before one with "*"
  // that also covers it.
  impl_->routes.push_back({std::move(method), std::move(pattern), std::move(handler)});
}

void AccountServer::expire_sessions() {
  std::lock_guard lock(impl_->mu);
  // Marks the sessions that exist now; the entries stay, and their requests answer 401. Sign-ins
  // still pending are untouched and can give new, valid sessions.
  for (auto& [id, s] : impl_->sessions) s.expired = true;
}

void AccountServer::forget_devices(std::string_view email) {
  std::lock_guard lock(impl_->mu);
  auto it = impl_->accounts.find(lower(std::string(email)));
  // The next auth/start then reports "device-not-registered". Unlike the token methods, an unknown
  // email is ignored here.
  if (it != impl_->accounts.end()) it->second.devices.clear();
}

void AccountServer::delete_device(std::string_view email, std::string_view device_uuid) {
  std::lock_guard lock(impl_->mu);
  auto it = impl_->accounts.find(lower(std::string(email)));
  // Adds the device when it was not known, so a test can mark it deleted without registering it
  // first.
  if (it != impl_->accounts.end())
    it->second.devices[std::string(device_uuid)] = Account::Device::kDeleted;
}

void AccountServer::refuse_registration(std::string_view email, bool refuse) {
  std::lock_guard lock(impl_->mu);
  auto it = impl_->accounts.find(lower(std::string(email)));
  if (it != impl_->accounts.end()) it->second.refuse_registration = refuse;
}

void AccountServer::answer_unauthorized(int count) {
  std::lock_guard lock(impl_->mu);
  // Replaces what is left of an earlier count instead of adding to it; 0 turns the refusals off.
  impl_->unauthorized_left = count;
}

int AccountServer::sign_ins() const {
  std::lock_guard lock(impl_->mu);
  return impl_->sign_ins;
}
int AccountServer::auth_lookups() const {
  std::lock_guard lock(impl_->mu);
  return impl_->lookups;
}
int AccountServer::throttle_rejections() const {
  std::lock_guard lock(impl_->mu);
  return impl_->throttle_rejections;
}
std::vector<AccountServer::Seen> AccountServer::authenticated_requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->seen;
}
std::vector<AccountServer::Raw> AccountServer::requests_seen() const {
  std::vector<Raw> out;
  // Reads the HTTPS server's own record rather than Impl's state, so mu is not taken.
  for (const auto& r : impl_->http->requests())
    out.push_back({r.method, r.target, r.version, r.body, r.headers});
  return out;
}

}  // namespace qv::stand_in_account
