/*
 * Builds, parses and applies the lists of "prefix=level" entries that decide which log records are
 * admitted. The text from tls_debug_filter has the form that Filter::parse reads. Parsing sorts
 * the entries longest prefix first, and admits depends on that order because it stops at the first
 * match. max_level gives the bound above which no target is admitted.
 */
#include "qv/log/logger.h"

#include "qv/text.h"

#include <algorithm>

#include "internal.h"

namespace qv::log {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<Level> parse_level_name(std::string_view name) {
  static constexpr Level kLevels[] = {Level::kOff,  Level::kError, Level::kWarn,
                                      Level::kInfo, Level::kDebug, Level::kTrace};
  for (Level l : kLevels) {
    if (qv::equals_ignoring_ascii_case(name, level_name(l))) return l;
  }
  return std::nullopt;
}

}  // namespace

Level level_from_setting(std::optional<std::string_view> value, Level default_level) {
  if (!value) return default_level;
  // kOff is left out, so its name counts as unknown and gives default_level. The value is not
  // trimmed, so a name with spaces around it does the same.
  static constexpr Level kChoosable[] = {Level::kError, Level::kWarn, Level::kInfo, Level::kDebug,
                                         Level::kTrace};
  for (Level l : kChoosable) {
    if (qv::equals_ignoring_ascii_case(*value, level_name(l))) return l;
  }
  return default_level;
}

std::string tls_debug_filter(Level level, std::optional<std::string_view> tls_debugging) {
  std::string text;
  // Invalid UTF-8 counts as unset. A value other than "2", even an empty one, selects debug, and
  // `level` then no longer applies to these two targets.
  if (tls_debugging && !qv::is_valid_utf8(*tls_debugging)) tls_debugging.reset();
  if (!tls_debugging) {
    text += fmt::format("{}={},", kCertVerifierTarget, level_name(level));
  } else if (*tls_debugging == "2") {
    text += fmt::format("{}=trace,{}=trace,", kTlsLibraryTarget, kCertVerifierTarget);
  } else {
    text += fmt::format("{}=debug,{}=debug,", kTlsLibraryTarget, kCertVerifierTarget);
  }
  static constexpr std::string_view kPrefixes[] = {"status:",    "QV:",     "ffi",
                                                   "foundation", "client:", "swift"};
  bool first = true;
  for (std::string_view prefix : kPrefixes) {
    if (!first) text += ',';
    first = false;
    text += fmt::format("{}={}", prefix, level_name(level));
  }
  return text;
}

Result<Filter, std::string> Filter::parse(std::string_view text) {
  Filter filter;
  std::size_t pos = 0;
  while (true) {
    std::size_t comma = text.find(',', pos);
    std::string_view entry =
        text.substr(pos, comma == std::string_view::npos ? comma : comma - pos);
    std::size_t eq = entry.find('=');
    // An empty text or a trailing comma leaves an empty entry, which ends in this error rather
    // than being skipped.
    if (eq == std::string_view::npos) {
      return Err(fmt::format("filter entry '{}' has no '='", entry));
    }
    std::string_view prefix = trim(entry.substr(0, eq));
    std::string_view name = trim(entry.substr(eq + 1));
    if (prefix.empty()) return Err(fmt::format("filter entry '{}' has no target prefix", entry));
    std::optional<Level> level = parse_level_name(name);
    if (!level) return Err(fmt::format("unknown level '{}' in filter entry '{}'", name, entry));
    filter.entries_.push_back({std::string(prefix), *level});
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  // The sort is stable, so of two entries with the same prefix the first wins.
  // "ffi=warn,ffi::net=debug" puts "ffi::net" in front: the target "ffi::net::tcp" gets debug,
  // "ffi::ui" gets warn.
  std::stable_sort(
      filter.entries_.begin(), filter.entries_.end(),
      [](const Entry& a, const Entry& b) { return a.prefix.size() > b.prefix.size(); });
  return filter;
}

bool Filter::admits(std::string_view target, Level level) const {
  for (const Entry& e : entries_) {
    // Shorter prefixes are not asked after a match, so a long prefix can be stricter than a short
    // one. The comparison needs Level values that grow with verbosity: a kWarn entry admits kError
    // but not kInfo.
    if (target.substr(0, e.prefix.size()) == e.prefix) {
      return static_cast<int>(level) <= static_cast<int>(e.level);
    }
  }
  return false;
}

Level Filter::max_level() const {
  Level max = Level::kOff;
  for (const Entry& e : entries_) {
    if (static_cast<int>(e.level) > static_cast<int>(max)) max = e.level;
  }
  return max;
}

}  // namespace qv::log
