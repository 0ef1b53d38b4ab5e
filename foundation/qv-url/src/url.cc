#include "qv/url/url.h"

#include "host.h"

#include <array>

namespace qv::url {

std::string_view to_text(UrlErrorKind kind) {
  switch (kind) {
    case UrlErrorKind::kInvalidUrl:
      return "invalid URL";
    case UrlErrorKind::kMissingScheme:
      return "relative URL without a base";
  }
  return "invalid URL";
}

namespace {

constexpr int kEof = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool special_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

enum class EncodeSet { kC0, kFragment, kQuery, kSpecialQuery, kPath, kUserinfo, kComponent };

bool in_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7e) return true;
  if (set == EncodeSet::kC0) return false;
  if (set == EncodeSet::kFragment) return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
  bool query = c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
  if (set == EncodeSet::kQuery) return query;
  if (set == EncodeSet::kSpecialQuery) return query || c == '\'';
  bool path = query || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
  if (set == EncodeSet::kPath) return path;
  bool userinfo = path || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
                  (c >= '[' && c <= '^') || c == '|';
  if (set == EncodeSet::kUserinfo) return userinfo;
  return userinfo || (c >= '$' && c <= '&') || c == '+' || c == ',';
}

void append_encoded(std::string& out, unsigned char c, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (in_set(c, set)) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  } else {
    out += static_cast<char>(c);
  }
}

bool is_windows_drive_letter(std::string_view s, bool normalized) {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || (!normalized && s[1] == '|'));
}

bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2), false)) return false;
  if (s.size() == 2) return true;
  char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool ieq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (to_lower(a[i]) != to_lower(b[i])) return false;
  return true;
}

bool is_single_dot(std::string_view s) { return s == "." || ieq(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || ieq(s, ".%2e") || ieq(s, "%2e.") || ieq(s, "%2e%2e");
}

// Strips leading and trailing C0 controls and spaces, removes tabs and newlines.
std::string preprocess(std::string_view in) {
  size_t b = 0, e = in.size();
  while (b < e && static_cast<unsigned char>(in[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(in[e - 1]) <= 0x20) --e;
  std::string out;
  out.reserve(e - b);
  for (size_t i = b; i < e; ++i)
    if (in[i] != '\t' && in[i] != '\n' && in[i] != '\r') out += in[i];
  return out;
}

enum class State {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

}  // namespace

class Parser {
 public:
  static Result<Url, UrlError> run(std::string_view raw, const Url* base);
};

namespace {

void shorten_path(Url& u, std::vector<std::string>& path, std::string_view scheme) {
  (void)u;
  if (scheme == "file" && path.size() == 1 && is_windows_drive_letter(path[0], true)) return;
  if (!path.empty()) path.pop_back();
}

bool set_host(std::string_view buffer, bool special, std::string& host, HostKind& kind) {
  auto parsed = parse_host(buffer, !special);
  if (!parsed) return false;
  host = std::move(parsed->text);
  kind = parsed->kind;
  return true;
}

}  // namespace

Result<Url, UrlError> Parser::run(std::string_view raw, const Url* base) {
  const auto fail = [] { return Result<Url, UrlError>(Err(UrlError{})); };
  const std::string input = preprocess(raw);
  Url url;
  State state = State::kSchemeStart;
  std::string buffer;
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  const auto n = static_cast<ptrdiff_t>(input.size());
  auto special = [&] { return special_scheme(url.scheme_); };
  auto remaining_starts = [&](ptrdiff_t p, char ch) {
    return p + 1 < n && input[static_cast<size_t>(p + 1)] == ch;
  };
  // The parts a relative reference takes from its base, each copied here only.
  auto base_host = [&] {
    url.host_ = base->host_;
    url.host_kind_ = base->host_kind_;
  };
  auto base_authority = [&] {
    url.username_ = base->username_;
    url.password_ = base->password_;
    base_host();
    url.port_ = base->port_;
  };
  auto base_path_and_query = [&] {
    url.path_ = base->path_;
    url.query_ = base->query_;
  };
  // After the base's path and query: "?" starts a new query and "#" a
  // fragment; false for anything else.
  auto query_or_fragment = [&](int c) {
    if (c == '?') {
      url.query_ = std::string();
      state = State::kQuery;
      return true;
    }
    if (c == '#') {
      url.fragment_ = std::string();
      state = State::kFragment;
      return true;
    }
    return false;
  };

  for (ptrdiff_t p = 0;; ++p) {
    const int c = p < n ? static_cast<unsigned char>(input[static_cast<size_t>(p)]) : kEof;
    switch (state) {
      case State::kSchemeStart:
        if (is_alpha(c)) {
          buffer += to_lower(static_cast<char>(c));
          state = State::kScheme;
        } else {
          state = State::kNoScheme;
          --p;
        }
        break;
      case State::kScheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer += to_lower(static_cast<char>(c));
        } else if (c == ':') {
          url.scheme_ = std::move(buffer);
          buffer.clear();
          if (url.scheme_ == "file") {
            state = State::kFile;
          } else if (special() && base && base->scheme_ == url.scheme_) {
            state = State::kSpecialRelativeOrAuthority;
          } else if (special()) {
            state = State::kSpecialAuthoritySlashes;
          } else if (remaining_starts(p, '/')) {
            state = State::kPathOrAuthority;
            ++p;
          } else {
            url.opaque_path_ = true;
            url.path_.assign(1, std::string());
            state = State::kOpaquePath;
          }
        } else {
          buffer.clear();
          state = State::kNoScheme;
          p = -1;
        }
        break;
      case State::kNoScheme:
        if (!base) return Result<Url, UrlError>(Err(UrlError{UrlErrorKind::kMissingScheme}));
        if (base->opaque_path_ && c != '#') return fail();
        if (base->opaque_path_ && c == '#') {
          url.scheme_ = base->scheme_;
          base_path_and_query();
          url.opaque_path_ = true;
          url.fragment_ = std::string();
          state = State::kFragment;
        } else if (base->scheme_ != "file") {
          state = State::kRelative;
          --p;
        } else {
          state = State::kFile;
          --p;
        }
        break;
      case State::kSpecialRelativeOrAuthority:
        if (c == '/' && remaining_starts(p, '/')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::kRelative;
          --p;
        }
        break;
      case State::kPathOrAuthority:
        if (c == '/') {
          state = State::kAuthority;
        } else {
          state = State::kPath;
          --p;
        }
        break;
      case State::kRelative:
        url.scheme_ = base->scheme_;
        if (c == '/') {
          state = State::kRelativeSlash;
        } else if (special() && c == '\\') {
          state = State::kRelativeSlash;
        } else {
          base_authority();
          base_path_and_query();
          if (!query_or_fragment(c) && c != kEof) {
            url.query_.reset();
            shorten_path(url, url.path_, url.scheme_);
            state = State::kPath;
            --p;
          }
        }
        break;
      case State::kRelativeSlash:
        if (special() && (c == '/' || c == '\\')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::kAuthority;
        } else {
          base_authority();
          state = State::kPath;
          --p;
        }
        break;
      case State::kSpecialAuthoritySlashes:
        state = State::kSpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining_starts(p, '/')) {
          ++p;
        } else {
          --p;
        }
        break;
      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::kAuthority;
          --p;
        }
        break;
      case State::kAuthority:
        if (c == '@') {
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char ch : buffer) {
            if (ch == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_encoded(password_token_seen ? url.password_ : url.username_,
                           static_cast<unsigned char>(ch), EncodeSet::kUserinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return fail();
          p -= static_cast<ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::kHost;
        } else {
          buffer += static_cast<char>(c);
        }
        break;
      case State::kHost:
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return fail();
          if (!set_host(buffer, special(), url.host_, url.host_kind_)) return fail();
          buffer.clear();
          state = State::kPort;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          --p;
          if (special() && buffer.empty()) return fail();
          if (!set_host(buffer, special(), url.host_, url.host_kind_)) return fail();
          buffer.clear();
          state = State::kPathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += static_cast<char>(c);
        }
        break;
      case State::kPort:
        if (is_digit(c)) {
          buffer += static_cast<char>(c);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          if (!buffer.empty()) {
            uint32_t port = 0;
            for (char ch : buffer) {
              port = port * 10 + static_cast<uint32_t>(ch - '0');
              if (port > 65535) return fail();
            }
            auto def = default_port(url.scheme_);
            if (def && *def == port) {
              url.port_.reset();
            } else {
              url.port_ = static_cast<uint16_t>(port);
            }
            buffer.clear();
          }
          state = State::kPathStart;
          --p;
        } else {
          return fail();
        }
        break;
      case State::kFile:
        url.scheme_ = "file";
        url.host_.clear();
        url.host_kind_ = HostKind::kEmpty;
        if (c == '/' || c == '\\') {
          state = State::kFileSlash;
        } else if (base && base->scheme_ == "file") {
          base_host();
          base_path_and_query();
          if (!query_or_fragment(c) && c != kEof) {
            url.query_.reset();
            if (!starts_with_windows_drive_letter(
                    std::string_view(input).substr(static_cast<size_t>(p)))) {
              shorten_path(url, url.path_, url.scheme_);
            } else {
              url.path_.clear();
            }
            state = State::kPath;
            --p;
          }
        } else {
          state = State::kPath;
          --p;
        }
        break;
      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          state = State::kFileHost;
        } else {
          if (base && base->scheme_ == "file") {
            base_host();
            if (!starts_with_windows_drive_letter(
                    std::string_view(input).substr(static_cast<size_t>(p))) &&
                !base->path_.empty() && is_windows_drive_letter(base->path_[0], true)) {
              url.path_.push_back(base->path_[0]);
            }
          }
          state = State::kPath;
          --p;
        }
        break;
      case State::kFileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_windows_drive_letter(buffer, false)) {
            state = State::kPath;
          } else if (buffer.empty()) {
            url.host_.clear();
            url.host_kind_ = HostKind::kEmpty;
            state = State::kPathStart;
          } else {
            if (!set_host(buffer, true, url.host_, url.host_kind_)) return fail();
            if (url.host_ == "localhost") {
              url.host_.clear();
              url.host_kind_ = HostKind::kEmpty;
            }
            buffer.clear();
            state = State::kPathStart;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;
      case State::kPathStart:
        if (special()) {
          state = State::kPath;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url.query_ = std::string();
          state = State::kQuery;
        } else if (c == '#') {
          url.fragment_ = std::string();
          state = State::kFragment;
        } else if (c != kEof) {
          state = State::kPath;
          if (c != '/') --p;
        }
        break;
      case State::kPath:
        if (c == kEof || c == '/' || (special() && c == '\\') || c == '?' || c == '#') {
          const bool slash = c == '/' || (special() && c == '\\');
          if (is_double_dot(buffer)) {
            shorten_path(url, url.path_, url.scheme_);
            if (!slash) url.path_.emplace_back();
          } else if (is_single_dot(buffer) && !slash) {
            url.path_.emplace_back();
          } else if (!is_single_dot(buffer)) {
            if (url.scheme_ == "file" && url.path_.empty() &&
                is_windows_drive_letter(buffer, false))
              buffer[1] = ':';
            url.path_.push_back(buffer);
          }
          buffer.clear();
          if (c == '?') {
            url.query_ = std::string();
            state = State::kQuery;
          } else if (c == '#') {
            url.fragment_ = std::string();
            state = State::kFragment;
          }
        } else {
          append_encoded(buffer, static_cast<unsigned char>(c), EncodeSet::kPath);
        }
        break;
      case State::kOpaquePath:
        if (c == '?') {
          url.query_ = std::string();
          state = State::kQuery;
        } else if (c == '#') {
          url.fragment_ = std::string();
          state = State::kFragment;
        } else if (c == ' ') {
          if (remaining_starts(p, '?') || remaining_starts(p, '#')) {
            url.path_[0] += "%20";
          } else {
            url.path_[0] += ' ';
          }
        } else if (c != kEof) {
          append_encoded(url.path_[0], static_cast<unsigned char>(c), EncodeSet::kC0);
        }
        break;
      case State::kQuery:
        if (c == '#') {
          url.fragment_ = std::string();
          state = State::kFragment;
        } else if (c != kEof) {
          append_encoded(*url.query_, static_cast<unsigned char>(c),
                         special() ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
        }
        break;
      case State::kFragment:
        if (c != kEof)
          append_encoded(*url.fragment_, static_cast<unsigned char>(c), EncodeSet::kFragment);
        break;
    }
    if (p >= n) break;
  }
  return url;
}

Result<Url, UrlError> parse(std::string_view input, const Url* base) {
  return Parser::run(input, base);
}

bool Url::is_special() const { return special_scheme(scheme_); }

std::optional<uint16_t> Url::port_or_default() const {
  if (port_) return port_;
  return default_port(scheme_);
}

std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }

std::string Url::host() const {
  if (!port_) return host_;
  return host_ + ":" + std::to_string(*port_);
}

std::string Url::pathname() const {
  if (opaque_path_) return path_.empty() ? std::string() : path_[0];
  std::string out;
  for (const auto& seg : path_) {
    out += '/';
    out += seg;
  }
  return out;
}

std::string Url::search() const {
  return query_ && !query_->empty() ? "?" + *query_ : std::string();
}

std::string Url::hash() const {
  return fragment_ && !fragment_->empty() ? "#" + *fragment_ : std::string();
}

std::string Url::href() const {
  std::string out = scheme_ + ":";
  if (has_host()) {
    out += "//";
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) out += ":" + password_;
      out += '@';
    }
    out += host();
  } else if (!opaque_path_ && path_.size() > 1 && path_[0].empty()) {
    out += "/.";
  }
  out += pathname();
  if (query_) out += "?" + *query_;
  if (fragment_) out += "#" + *fragment_;
  return out;
}

std::string Url::origin() const {
  if (scheme_ == "blob") {
    auto inner = parse(pathname());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" ||
      scheme_ == "ftp") {
    return scheme_ + "://" + host();
  }
  return "null";
}

bool Url::same_origin(const Url& other) const {
  std::string mine = origin();
  return mine != "null" && mine == other.origin();
}

std::vector<FormPair> parse_form_data(std::string_view query) {
  std::vector<FormPair> pairs;
  auto decode = [](std::string_view part) {
    std::string spaced(part);
    for (char& c : spaced) {
      if (c == '+') c = ' ';
    }
    return percent_decode(spaced);
  };
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view item = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (item.empty()) continue;
    std::size_t eq = item.find('=');
    std::string_view name = item.substr(0, eq);
    std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
    pairs.push_back({decode(name), decode(value)});
  }
  return pairs;
}

std::string percent_encode_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace qv::url
