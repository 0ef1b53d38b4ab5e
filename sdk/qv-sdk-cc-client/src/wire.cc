// The session bridge's wire pieces: the create-session exchange, UUID texts,
// strict base64url, the host classes and the proxy-status verdict.
#include <algorithm>
#include <cctype>

#include "qv/api_client/api_client.h"
#include "qv/cc_client/fetch_errors.h"
#include "qv/cc_client/session.h"
#include "codecs.h"
#include "qv/encoding/encoding.h"
#include "qv/json/json.h"

namespace qv::cc_client {

namespace {

// base64url without padding, canonical: "=" and symbols outside the URL
// alphabet refused, unused low bits zero.
Result<Bytes, std::string> strict_base64url(std::string_view text) {
  // Symbols are checked first so that the message can name the place: "ab=d" gives "Invalid symbol
  // 61, offset 2."
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!(std::isalnum(c) || c == '-' || c == '_'))
      return tl::make_unexpected("Invalid symbol " + std::to_string(c) + ", offset " +
                                 std::to_string(i) + ".");
  }
  // One symbol left over after groups of four carries six bits, too few for a byte.
  if (text.size() % 4 == 1) return tl::make_unexpected(std::string("Invalid input length."));
  auto bytes = encoding::base64url_decode(text);
  // Encoding the result again exposes stray low bits. "QQ" is the byte 0x41 and passes; "QR"
  // differs only in bits that no byte uses, so it is refused with "Invalid last symbol 82, offset
  // 1."
  if (!bytes || encoding::base64url_encode_nopad(*bytes) != text) {
    const unsigned char last = text.empty() ? 0 : static_cast<unsigned char>(text.back());
    return tl::make_unexpected("Invalid last symbol " + std::to_string(last) + ", offset " +
                               std::to_string(text.size() - 1) + ".");
  }
  return std::move(*bytes);
}

// The first read takes a value from a parsed tree, the second reads from the text and can
// therefore add the position to its error. Both accept the forms parse_uuid accepts, while write
// produces the hyphenated lower-case form.
struct UuidCodec {
  static json::Status read(json::Value& v, json::Mode, SessionUuid& out) {
    if (!v.is_string())
      return tl::make_unexpected(json::Error::data("invalid type: expected a UUID string"));
    auto u = parse_uuid(v.as_string());
    if (!u) return tl::make_unexpected(json::Error::data("invalid UUID text"));
    out = *u;
    return {};
  }
  static json::Status read(json::Reader& r, SessionUuid& out) {
    QV_ASSIGN_OR_RETURN(std::string_view text, r.read_string("a UUID string"));
    auto u = parse_uuid(text);
    if (!u) return tl::make_unexpected(r.with_position(json::Error::data("invalid UUID text")));
    out = *u;
    return {};
  }
  static void write(json::Writer& w, const SessionUuid& u) { w.string(uuid_text(u)); }
};

const json::Record<CreateClientSessionResponse>& response_record() {
  // The names on the wire are in camel case, unlike those of the handshake payload.
  static const auto r =
      json::Record<CreateClientSessionResponse>("CreateClientSessionResponse")
          .field<internal::Base64BytesCodec>("handshakeMessage",
                                             &CreateClientSessionResponse::handshake_message)
          .field<UuidCodec>("sessionUuid", &CreateClientSessionResponse::session_uuid);
  return r;
}

SessionBridgeError bridge_error(SessionBridgeErrorKind kind) {
  return SessionBridgeError{kind, {}, {}};
}

// Fetches `url` and keeps the body of a 2xx answer, at most `cap` bytes.
Result<Bytes, SessionBridgeError> fetch_body(http_fetcher::HttpFetcher& fetcher,
                                             const std::string& url, std::string method,
                                             http_fetcher::HeaderMap headers, Bytes body,
                                             std::size_t cap) {
  auto answer =
      fetcher_fetch_boxed(fetcher, url, std::move(method), std::move(headers), std::move(body));
  if (!answer) return tl::make_unexpected(to_session_bridge_error(std::move(answer.error())));
  // A body of exactly cap bytes passes; a larger one is reported as kTransport, without a nested
  // fetcher or JSON error.
  if (answer->size() > cap)
    return tl::make_unexpected(bridge_error(SessionBridgeErrorKind::kTransport));
  return std::move(*answer);
}

// ---- RFC 8941 lists, as far as the verdict needs them ----

struct SfMember {
  std::string token;  // empty unless the member is a token
  bool has_error_param = false;
};

// A single forward pass over s_, with i_ as the position shared by all methods. Nothing
// backtracks, so after a false return the position is meaningless and list() gives up on the whole
// header. The parser holds a view, so the text must outlive it.
class SfParser {
 public:
  explicit SfParser(std::string_view s) : s_(s) {}

  std::optional<std::vector<SfMember>> list() {
    std::vector<SfMember> out;
    skip_sp();
    // An empty header is a valid list without members, unlike a malformed one, which gives
    // nullopt.
    if (at_end()) return out;
    for (;;) {
      SfMember m;
      if (peek() == '(') {
        if (!inner_list()) return std::nullopt;
      } else {
        // A string, number or other non-token leaves m.token empty, so "SessionBridge" in quotes
        // does not match the name later.
        auto item = bare_item(&m.token);
        if (!item) return std::nullopt;
      }
      if (!parameters(m)) return std::nullopt;
      out.push_back(std::move(m));
      // Tabs are allowed around the comma only; inside members skip_sp accepts just spaces.
      skip_ows();
      if (at_end()) return out;
      if (next() != ',') return std::nullopt;
      skip_ows();
      if (at_end()) return std::nullopt;  // a trailing comma
    }
  }

 private:
  bool at_end() const { return i_ >= s_.size(); }
  // The '\0' at the end matches none of the characters the callers look for, which spares them a
  // bounds check of their own.
  char peek() const { return at_end() ? '\0' : s_[i_]; }
  char next() { return at_end() ? '\0' : s_[i_++]; }
  void skip_sp() {
    while (!at_end() && s_[i_] == ' ') ++i_;
  }
  void skip_ows() {
    while (!at_end() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
  }
  static bool is_tchar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  }

  // Checks the syntax and discards the content, so a token inside parentheses does not name a
  // member. Parameters after the closing parenthesis are read by list().
  bool inner_list() {
    ++i_;  // '('
    for (;;) {
      skip_sp();
      if (peek() == ')') {
        ++i_;
        return true;
      }
      SfMember ignored;
      if (!bare_item(nullptr) || !parameters(ignored)) return false;
      // Items must be separated by a space. An unclosed list fails here too, because peek() gives
      // '\0' at the end.
      if (peek() != ' ' && peek() != ')') return false;
    }
  }

  // Consumes one bare item; `token` receives it when it is a token.
  bool bare_item(std::string* token) {
    const char c = peek();
    if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
      if (c == '-') ++i_;
      std::size_t digits = 0;
      bool dot = false;
      while (!at_end() &&
             (std::isdigit(static_cast<unsigned char>(s_[i_])) || (!dot && s_[i_] == '.'))) {
        if (s_[i_] == '.') dot = true;
        ++i_;
        ++digits;
      }
      // A lone "-" fails because digits stays 0, and "1." fails because of its trailing dot.
      return digits > 0 && digits <= 16 && s_[i_ - 1] != '.';
    }
    if (c == '"') {
      ++i_;
      while (!at_end()) {
        const char ch = next();
        if (ch == '\\') {
          // A backslash may precede only a quote or another backslash. At the end of the text
          // next() gives '\0', so an unfinished escape is refused.
          const char e = next();
          if (e != '"' && e != '\\') return false;
        } else if (ch == '"') {
          return true;
        } else if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x7e) {
          return false;
        }
      }
      return false;
    }
    if (c == ':') {
      ++i_;
      // The content is checked for allowed symbols but not decoded; a missing closing colon makes
      // the final next() fail.
      while (!at_end() && s_[i_] != ':') {
        const char ch = s_[i_++];
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '+' || ch == '/' || ch == '='))
          return false;
      }
      return next() == ':';
    }
    if (c == '?') {
      ++i_;
      const char b = next();
      return b == '0' || b == '1';
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '*') {
      const std::size_t start = i_++;
      while (!at_end() && (is_tchar(s_[i_]) || s_[i_] == ':' || s_[i_] == '/')) ++i_;
      // The only place that writes the token, so a non-empty string tells callers that the item
      // was a token.
      if (token) *token = std::string(s_.substr(start, i_ - start));
      return true;
    }
    return false;
  }

  bool parameters(SfMember& m) {
    while (peek() == ';') {
      ++i_;
      skip_sp();
      const char c = peek();
      // A key starts with a lower-case letter or "*"; a capital makes the whole header malformed.
      if (!(std::islower(static_cast<unsigned char>(c)) || c == '*')) return false;
      const std::size_t start = i_;
      while (!at_end() && (std::islower(static_cast<unsigned char>(s_[i_])) ||
                           std::isdigit(static_cast<unsigned char>(s_[i_])) ||
                           std::string_view("_-.*").find(s_[i_]) != std::string_view::npos))
        ++i_;
      const std::string_view key = s_.substr(start, i_ - start);
      std::string value_token;
      bool token_value = false;
      if (peek() == '=') {
        ++i_;
        if (!bare_item(&value_token)) return false;
        token_value = !value_token.empty();
      }
      // The intermediary's error is a token-valued parameter.
      if (key == "error" && token_value) m.has_error_param = true;
    }
    return true;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

namespace internal {

json::Status Base64BytesCodec::read(json::Value& v, json::Mode, Bytes& out) {
  if (!v.is_string())
    return tl::make_unexpected(json::Error::data("invalid type: expected base64 ASCII text"));
  auto b = strict_base64url(v.as_string());
  if (!b) return tl::make_unexpected(json::Error::data(b.error()));
  out = std::move(*b);
  return {};
}

// The streaming counterpart of the read above; it adds the reader's position to the decoding
// error.
json::Status Base64BytesCodec::read(json::Reader& r, Bytes& out) {
  QV_ASSIGN_OR_RETURN(std::string_view text, r.read_string("base64 ASCII text"));
  auto b = strict_base64url(text);
  if (!b) return tl::make_unexpected(r.with_position(json::Error::data(b.error())));
  out = std::move(*b);
  return {};
}

void Base64BytesCodec::write(json::Writer& w, const Bytes& b) {
  w.string(encoding::base64url_encode_nopad(b));
}

}  // namespace internal

ServiceEnvironment service_environment_from_url(const url::Url& u) {
  // The cast relies on both enumerations giving the same number to the same environment, so they
  // have to be changed together.
  return static_cast<ServiceEnvironment>(api_client::classify_service_host(u));
}

std::string uuid_text(const SessionUuid& uuid) {
  const std::string hex = encoding::hex_encode_lower(uuid);
  // The 16 bytes give 32 digits, cut into groups of 8, 4, 4, 4 and 12.
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

// Accepts the hyphenated form, the same in braces or after "urn:uuid:", and 32 digits without
// hyphens. Anything else gives nullopt.
std::optional<SessionUuid> parse_uuid(std::string_view text) {
  if (text.starts_with("urn:uuid:"))
    text.remove_prefix(9);
  else if (text.size() == 38 && text.front() == '{' && text.back() == '}')
    text = text.substr(1, 36);
  std::string digits;
  if (text.size() == 36) {
    for (std::size_t i = 0; i < 36; ++i) {
      const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
      // Works in both directions: a hyphen missing from its place and a hyphen anywhere else are
      // both refused.
      if (hyphen_place != (text[i] == '-')) return std::nullopt;
      if (!hyphen_place) digits += text[i];
    }
  } else if (text.size() == 32) {
    digits = std::string(text);
  } else {
    return std::nullopt;
  }
  auto bytes = encoding::hex_decode(digits);
  // The length alone does not prove that the text is hexadecimal; hex_decode refuses other
  // characters.
  if (!bytes || bytes->size() != 16) return std::nullopt;
  SessionUuid out{};
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

json::Result<CreateClientSessionResponse> read_create_session_response(std::string_view body) {
  json::Reader r(body);
  CreateClientSessionResponse out;
  QV_TRY(response_record().read(r, out));
  // Refuses text after the object, so the body must be exactly one JSON value.
  QV_TRY(r.finish());
  return out;
}

Result<CreateClientSessionResponse, SessionBridgeError> session_bridge_create_session(
    const url::Url& base, http_fetcher::HttpFetcher& fetcher,
    std::span<const std::uint8_t> first_message) {
  // The base's scheme, credentials, host and port, query and fragment kept;
  // its path replaced.
  std::string target = base.protocol() + "//";
  // User "u" with password "p" gives "u:p@", and without a password "u@".
  if (!base.username().empty() || !base.password().empty())
    target += base.username() + (base.password().empty() ? "" : ":" + base.password()) + "@";
  target += base.host() + std::string(kSessionBridgePath) + base.search() + base.hash();
  // The base64url alphabet has no character that JSON would escape, so the body can be joined by
  // hand.
  std::string body =
      "{\"handshakeMessage\":\"" + encoding::base64url_encode_nopad(first_message) + "\"}";
  http_fetcher::HeaderMap headers{{"content-type", "application/json"}};
  // The answer may be at most 1048576 bytes long.
  QV_ASSIGN_OR_RETURN(Bytes answer, fetch_body(fetcher, target, "POST", std::move(headers),
                                               Bytes(body.begin(), body.end()), 1 << 20));
  auto parsed = read_create_session_response(
      std::string_view(reinterpret_cast<const char*>(answer.data()), answer.size()));
  if (!parsed)
    return tl::make_unexpected(
        SessionBridgeError{SessionBridgeErrorKind::kJson, {}, parsed.error()});
  return std::move(*parsed);
}

Result<Bytes, SessionBridgeError> download_revocation_list(http_fetcher::HttpFetcher& fetcher,
                                                           const url::Url& url) {
  return fetch_body(fetcher, url.href(), "GET", {}, {}, kMaxRevocationListBytes);
}

// Decides whether an answer comes from the enclave and may be opened. Just one case counts as
// expiry: a SessionBridge member with an error parameter and status 401. The same header with
// status 502 is kForeign, and without the error parameter it is kSealed whatever the status.
ProxyVerdict proxy_status_verdict(const std::optional<std::string>& proxy_status,
                                  std::uint16_t status) {
  if (!proxy_status) return ProxyVerdict::kForeign;
  for (unsigned char c : *proxy_status)
    if ((c < 0x20 && c != '\t') || c >= 0x7f) return ProxyVerdict::kForeign;
  auto members = SfParser(*proxy_status).list();
  if (!members) return ProxyVerdict::kForeign;
  for (const SfMember& m : *members) {
    // Members of other intermediaries are skipped, and the first SessionBridge member settles the
    // verdict; later ones are not looked at.
    if (m.token != "SessionBridge") continue;
    if (!m.has_error_param) return ProxyVerdict::kSealed;
    return status == 401 ? ProxyVerdict::kExpired : ProxyVerdict::kForeign;
  }
  // A well-formed header that does not name SessionBridge, an empty one included, ends here.
  return ProxyVerdict::kForeign;
}

}  // namespace qv::cc_client
