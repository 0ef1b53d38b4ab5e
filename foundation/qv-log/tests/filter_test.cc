/*
 * Checks how a level setting and a filter text are read, and which records a parsed filter admits.
 * The text built for TLS debugging is compared literally and then given to the parser, so the
 * builder cannot drift away from the syntax that Filter accepts. Later tests ask the parsed filter
 * about single targets and levels. The tests share no state and need no running logger.
 */
#include <gtest/gtest.h>

#include "qv/log/logger.h"
#include "qv/testing/matchers.h"

namespace {

using qv::log::Filter;
using qv::log::Level;

TEST(LevelFromSetting, ChoosesANamedLevelElseTheDefault) {
  struct Case {
    std::optional<std::string_view> value;
    Level expected;
  };
  // Letter case is ignored, but spaces are not trimmed: "debug " shows this by falling back to
  // Info, whereas " info" would give Info either way. "off" is not taken as a level here and also
  // gives the default.
  const Case kCases[] = {
      {std::nullopt, Level::kInfo}, {"DEBUG", Level::kDebug}, {"Debug", Level::kDebug},
      {"trace", Level::kTrace},     {"error", Level::kError}, {"WaRn", Level::kWarn},
      {"off", Level::kInfo},        {" info", Level::kInfo},  {"", Level::kInfo},
      {"garbage", Level::kInfo},    {"\xff", Level::kInfo},   {"debug ", Level::kInfo},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value.value_or("<unset>"));
    EXPECT_EQ(qv::log::level_from_setting(c.value, Level::kInfo), c.expected);
  }
}

TEST(TlsDebugFilter, BuildsTheTlsEntriesThenTheSixPrefixes) {
  // Each {0} takes the upper-case level name. The text is no compile-time constant, so it has to
  // go through fmt::runtime.
  const std::string six = "status:={0},QV:={0},ffi={0},foundation={0},client:={0},swift={0}";
  struct Case {
    std::optional<std::string_view> tls;
    Level level;
    std::string expected;
  };
  // An unset or non-UTF-8 value leaves out the qv_tls entry and gives the verifier the general
  // level. Exactly "2" means trace. The other values here, even "02" and the empty one, mean
  // debug.
  const Case kCases[] = {
      {std::nullopt, Level::kInfo,
       "qv_tls_verifier=INFO," + fmt::format(fmt::runtime(six), "INFO")},
      {"\xff", Level::kWarn, "qv_tls_verifier=WARN," + fmt::format(fmt::runtime(six), "WARN")},
      {"2", Level::kInfo,
       "qv_tls:=trace,qv_tls_verifier=trace," + fmt::format(fmt::runtime(six), "INFO")},
      {"1", Level::kInfo,
       "qv_tls:=debug,qv_tls_verifier=debug," + fmt::format(fmt::runtime(six), "INFO")},
      {"02", Level::kError,
       "qv_tls:=debug,qv_tls_verifier=debug," + fmt::format(fmt::runtime(six), "ERROR")},
      {"", Level::kTrace,
       "qv_tls:=debug,qv_tls_verifier=debug," + fmt::format(fmt::runtime(six), "TRACE")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.tls.value_or("<unset>"));
    const std::string text = qv::log::tls_debug_filter(c.level, c.tls);
    EXPECT_EQ(text, c.expected);
    // The text must also be one the parser accepts, not just the expected string.
    EXPECT_THAT(Filter::parse(text), qv::testing::IsOk());
  }
}

TEST(Filter, TlsDebuggingRaisesTheMaximumButNotTheQvEntry) {
  auto filter = Filter::parse(qv::log::tls_debug_filter(Level::kInfo, "1"));
  ASSERT_THAT(filter, qv::testing::IsOk());
  // The maximum is the most detailed level of all entries. Here the TLS entries set it to debug,
  // while "QV:" stays at info.
  EXPECT_EQ(filter->max_level(), Level::kDebug);
  struct Case {
    std::string_view target;
    Level level;
    bool admitted;
  };
  // The colon is part of a prefix: "qv_tls:" covers qv_tls:handshake but not
  // qv_tls_verifier::verify, which has its own entry.
  constexpr Case kCases[] = {
      {"QV:foundation\\qv-log\\src\\lib.cc:787", Level::kInfo, true},
      {"QV:anything", Level::kError, true},
      {"QV:anything", Level::kDebug, false},
      {"qv_tls_verifier::verify", Level::kDebug, true},
      {"qv_tls_verifier::verify", Level::kTrace, false},
      {"qv_tls:handshake", Level::kDebug, true},
      {"rmcp::service", Level::kError, false},  // no entry matches: dropped
      {"", Level::kError, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(filter->admits(c.target, c.level), c.admitted);
  }
}

TEST(Filter, LongestMatchingPrefixDecides) {
  // Written with the longest prefix last, with spaces around an entry and with mixed-case levels,
  // all of which the parser has to cope with.
  auto filter = Filter::parse("QV:=info, QV:mcp=TRACE ,QV:mcp\\quiet=off");
  ASSERT_THAT(filter, qv::testing::IsOk());
  // The longest prefix comes first in the parsed list, whatever its place in the text.
  EXPECT_EQ(filter->entries().front().prefix, "QV:mcp\\quiet");
  EXPECT_EQ(filter->max_level(), Level::kTrace);
  EXPECT_TRUE(filter->admits("QV:mcp\\server.cc:3", Level::kTrace));
  // "QV:mcp" matches this target too and would admit it. The longer entry decides, and "off"
  // refuses even errors.
  EXPECT_FALSE(filter->admits("QV:mcp\\quiet.cc:3", Level::kError));
  // Only the general "QV:" entry matches, so info is the limit.
  EXPECT_FALSE(filter->admits("QV:other.cc:3", Level::kDebug));
}

TEST(Filter, RejectsTextItCannotParse) {
  // In order: no text, no "=", an unknown level, an empty prefix, an empty entry in the middle and
  // one at the end.
  constexpr std::string_view kBad[] = {"", "QV:", "QV:=loud", "=info", "a=info,,b=info", "a=info,"};
  for (std::string_view text : kBad) {
    SCOPED_TRACE(text);
    auto filter = Filter::parse(text);
    // An assertion, because error() may be read only when there is no value.
    ASSERT_FALSE(filter.has_value());
    EXPECT_FALSE(filter.error().empty());
  }
}

}  // namespace
