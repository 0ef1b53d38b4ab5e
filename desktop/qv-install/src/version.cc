#include "qv/install/version.h"

#include <algorithm>
#include <charconv>

namespace qv::install {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

std::optional<std::uint64_t> parse_number(std::string_view s) {
  if (s.empty() || !all_digits(s)) return std::nullopt;
  if (s.size() > 1 && s[0] == '0') return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Splits on '.', every identifier non-empty and made of [0-9A-Za-z-].
std::optional<std::vector<std::string>> parse_identifiers(std::string_view s,
                                                          bool numeric_no_leading_zero) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    std::string_view id = s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
    if (id.empty() || !std::all_of(id.begin(), id.end(), is_ident_char)) return std::nullopt;
    if (numeric_no_leading_zero && all_digits(id) && id.size() > 1 && id[0] == '0')
      return std::nullopt;
    out.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

// Digit strings compared by value without overflow.
int compare_numeric(std::string_view a, std::string_view b) {
  auto trim = [](std::string_view s) {
    std::size_t i = s.find_first_not_of('0');
    return i == std::string_view::npos ? std::string_view() : s.substr(i);
  };
  std::string_view ta = trim(a), tb = trim(b);
  if (ta.size() != tb.size()) return ta.size() < tb.size() ? -1 : 1;
  if (int c = ta.compare(tb); c != 0) return c < 0 ? -1 : 1;
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

int compare_identifier_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    bool na = all_digits(a[i]), nb = all_digits(b[i]);
    int c;
    if (na && nb) {
      c = compare_numeric(a[i], b[i]);
    } else if (na != nb) {
      c = na ? -1 : 1;  // numeric identifiers have lower precedence
    } else {
      int r = a[i].compare(b[i]);
      c = r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    if (c != 0) return c;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int cmp_u64(std::uint64_t a, std::uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

void append_joined(std::string& out, const std::vector<std::string>& ids) {
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) out += '.';
    out += ids[i];
  }
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  std::string_view rest = text;
  std::string_view build_text, pre_text;
  bool has_build = false, has_pre = false;
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    build_text = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    has_build = true;
  }
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    pre_text = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
    has_pre = true;
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = rest.find('.', start);
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    std::string_view num = rest.substr(start, i < 2 ? dot - start : rest.npos);
    auto n = parse_number(num);
    if (!n) return std::nullopt;
    *parts[i] = *n;
    start = dot + 1;
  }
  if (has_pre) {
    auto ids = parse_identifiers(pre_text, /*numeric_no_leading_zero=*/true);
    if (!ids) return std::nullopt;
    v.pre = std::move(*ids);
  }
  if (has_build) {
    auto ids = parse_identifiers(build_text, /*numeric_no_leading_zero=*/false);
    if (!ids) return std::nullopt;
    v.build = std::move(*ids);
  }
  return v;
}

std::string to_string(const SemVer& v) {
  std::string out =
      std::to_string(v.major) + '.' + std::to_string(v.minor) + '.' + std::to_string(v.patch);
  if (!v.pre.empty()) {
    out += '-';
    append_joined(out, v.pre);
  }
  if (!v.build.empty()) {
    out += '+';
    append_joined(out, v.build);
  }
  return out;
}

int compare_versions(const SemVer& a, const SemVer& b) {
  if (int c = cmp_u64(a.major, b.major)) return c;
  if (int c = cmp_u64(a.minor, b.minor)) return c;
  if (int c = cmp_u64(a.patch, b.patch)) return c;
  // A version without pre-release identifiers is newer than one with them.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
  if (int c = compare_identifier_lists(a.pre, b.pre)) return c;
  return compare_identifier_lists(a.build, b.build);
}

std::string normalize_version_text(std::string_view text) {
  std::string out(text);
  if (std::count(out.begin(), out.end(), '.') > 2) out[out.rfind('.')] = '-';
  return out;
}

std::optional<SemVer> parse_package_version_text(std::string_view text) {
  while (std::count(text.begin(), text.end(), '.') >= 3) text = text.substr(0, text.rfind('.'));
  return parse_semver(text);
}

}  // namespace qv::install
