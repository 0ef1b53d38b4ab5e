/*
 * Table-driven checks of the text that the redaction functions give for JSON, HTTP and I/O errors,
 * for paths and for formatted values. The error tests pass the unredact setting in as a value, so
 * their results do not hang on how the running process is set up; the last test asks the process
 * itself and accepts either answer. The loops put a trace on each row, so a failure shows which
 * case broke.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qv/log/redact.h"

namespace {

using qv::IoError;
using qv::IoErrorKind;
using qv::log::HttpErrorKind;
using qv::log::UnredactCategory;
using qv::log::UnredactSetting;

// nullopt stands for a setting that is absent, which is distinct from an empty one, though both
// enable nothing.
UnredactSetting setting(std::optional<std::string> v) { return UnredactSetting(std::move(v)); }

// A category's name counts wherever it occurs in the value, so "https" enables HTTP and "jsonio"
// enables two categories without a separator. "all" also matches inside "overall", but "1" must be
// the whole value: "11" enables nothing. Case matters, as "ALL" shows.
TEST(UnredactSetting, CategoryIsNamedBySubstringAllOrOne) {
  struct Case {
    std::optional<std::string> value;
    bool json, io, http;
  };
  const Case kCases[] = {
      {std::nullopt, false, false, false}, {"", false, false, false},
      {"json", true, false, false},        {"io,json", true, true, false},
      {"json io", true, true, false},      {"jsonio", true, true, false},
      {"all", true, true, true},           {"1", true, true, true},
      {"ALL", false, false, false},        {"11", false, false, false},
      {"none", false, false, false},       {"https", false, false, true},
      {"jsonp", true, false, false},       {"overall", true, true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value.value_or("<unset>"));
    const UnredactSetting s = setting(c.value);
    EXPECT_EQ(s.enables(UnredactCategory::kJson), c.json);
    EXPECT_EQ(s.enables(UnredactCategory::kIo), c.io);
    EXPECT_EQ(s.enables(UnredactCategory::kHttp), c.http);
  }
}

// Data errors need "json" to be shown, while I/O errors are shown with either "json" or "io".
// Syntax and end-of-file errors pass through unchanged even with no setting, so callers can rely
// on seeing their line and column.
TEST(RedactedJsonError, HidesDataAndIoErrorsUnlessUnredacted) {
  const std::string full = qv::log::json_error_full_form("missing field `id`", 1, 14);
  ASSERT_EQ(full, R"(Error("missing field `id`", line: 1, column: 14))");
  const std::string syntax = qv::log::json_error_full_form("expected value", 1, 1);
  struct Case {
    std::optional<std::string> value;
    qv::json::ErrorCategory category;
    // Refers to one of the two strings above, which outlive the table.
    const std::string& full;
    std::string expected;
  };
  const Case kCases[] = {
      {std::nullopt, qv::json::ErrorCategory::kData, full, "<redacted json data error>"},
      {std::nullopt, qv::json::ErrorCategory::kIo, full, "<redacted io error>"},
      {std::nullopt, qv::json::ErrorCategory::kSyntax, syntax, syntax},
      {std::nullopt, qv::json::ErrorCategory::kEof, syntax, syntax},
      {"json", qv::json::ErrorCategory::kData, full, full},
      {"json", qv::json::ErrorCategory::kIo, full, full},
      {"io", qv::json::ErrorCategory::kIo, full, full},
      {"io", qv::json::ErrorCategory::kData, full, "<redacted json data error>"},
      {"all", qv::json::ErrorCategory::kSyntax, syntax, syntax},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value.value_or("<unset>") + " " + c.full);
    EXPECT_EQ(qv::log::redacted_json_error(c.category, c.full, setting(c.value)), c.expected);
  }
  EXPECT_EQ(qv::log::json_error_full_form("a \"b\"\\\n\t\x01", 2, 0),
            R"(Error("a \"b\"\\\n\t\u{1}", line: 2, column: 0))");
}

// Request and status errors keep their text with the URL replaced, even when HTTP is unredacted.
// The prefix and the causes need both the category and a connect failure: "https" with connect
// false still gives the bare hidden text. Body, decode and builder errors give a fixed phrase
// instead, with no causes even under "all" with connect true.
TEST(RedactedHttpError, NeverShowsTheUrlAndAddsCausesOnlyWhenUnredacted) {
  const std::string url = "https://example.invalid/api/v1/items?x=1";
  const std::string text = "error sending request for url (" + url + ")";
  const std::vector<std::string> causes = {"client error (Connect)", "tcp connect error"};
  const std::string hidden = "error sending request for url (<redacted URL>)";
  struct Case {
    std::optional<std::string> value;
    HttpErrorKind kind;
    bool connect;
    std::string expected;
  };
  const Case kCases[] = {
      {std::nullopt, HttpErrorKind::kRequest, true, hidden},
      {"http", HttpErrorKind::kRequest, true,
       "failed connecting to host: " + hidden +
           "\ncaused by: client error (Connect)\ncaused by: tcp connect error\n"},
      {"https", HttpErrorKind::kStatus, false, hidden},
      {"https", HttpErrorKind::kStatus, true,
       "failed connecting to host: " + hidden +
           "\ncaused by: client error (Connect)\ncaused by: tcp connect error\n"},
      {"all", HttpErrorKind::kBody, true, "request or response body error"},
      {"all", HttpErrorKind::kDecode, false, "error decoding response body"},
      {"1", HttpErrorKind::kBuilder, false, "bad data provided to builder"},
      {"json", HttpErrorKind::kRequest, true, hidden},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    qv::log::HttpErrorView e{c.kind, text, url, causes, c.connect};
    EXPECT_EQ(qv::log::redacted_http_error(e, setting(c.value)), c.expected);
  }
  // Both occurrences are replaced, not just the first.
  EXPECT_EQ(qv::log::redact_url_in_text("a u b u", "u"), "a <redacted URL> b <redacted URL>");
  // An empty URL must leave the text alone, because an empty search string matches at every
  // position.
  EXPECT_EQ(qv::log::redact_url_in_text("abc", ""), "abc");
}

// A component must equal the name as a whole, so "someone2" stays. Drive paths come out with
// backslashes even when written with slashes, while paths rooted at "/" keep theirs. A doubled
// separator collapses, "." and ".." are kept, and the invalid UTF-8 byte 0xFF turns into U+FFFD
// (EF BF BD).
TEST(RedactUsernameInPath, HidesEveryComponentEqualToTheNameIgnoringCase) {
  struct Case {
    std::string_view path;
    std::string_view expected;
  };
  constexpr Case kCases[] = {
      {"C:\\Users\\someone\\AppData\\x", "C:\\Users\\<redacted-username>\\AppData\\x"},
      {"D:\\someone\\someone\\x", "D:\\<redacted-username>\\<redacted-username>\\x"},
      {"C:\\Users\\SOMEONE\\x", "C:\\Users\\<redacted-username>\\x"},
      {"C:/Users/someone/x", "C:\\Users\\<redacted-username>\\x"},
      {"\\\\server\\share\\someone\\f.txt", "\\\\server\\share\\<redacted-username>\\f.txt"},
      {"/home/Someone/.local/x", "/home/<redacted-username>/.local/x"},
      {"someone", "<redacted-username>"},
      {"C:\\Users\\someone2\\x", "C:\\Users\\someone2\\x"},
      {"C:\\Users\\x", "C:\\Users\\x"},
      {"/home/.././someone//x", "/home/.././<redacted-username>/x"},
      {"/bad/\xff/x", "/bad/\xEF\xBF\xBD/x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(qv::log::redact_username_in_path(c.path, "someone"), c.expected);
  }
  // Ignoring case has to reach beyond ASCII: the path holds U+00DC (C3 9C) and the name its
  // lowercase form U+00FC (C3 BC).
  EXPECT_EQ(qv::log::redact_username_in_path("C:\\Users\\J\xC3\x9CRGEN\\x", "j\xC3\xBCrgen"),
            "C:\\Users\\<redacted-username>\\x");
  // Without a name there is nothing to look for, and the path comes back unchanged.
  EXPECT_EQ(qv::log::redact_username_in_path("/home/someone/x", std::nullopt), "/home/someone/x");
}

// A trailing separator does not hide the name. A root, an empty folder or a final ".." yields
// nullopt; taking ".." as a name would make the path redaction replace ordinary ".." components.
TEST(UserNameFromProfileFolder, TakesTheLastComponent) {
  struct Case {
    std::string_view folder;
    std::optional<std::string> expected;
  };
  const Case kCases[] = {
      {"C:\\Users\\someone", "someone"},
      {"/home/someone/", "someone"},
      {"/", std::nullopt},
      {"", std::nullopt},
      {"/home/..", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(qv::log::user_name_from_profile_folder(c.folder), c.expected);
  }
}

// Only the custom error's two forms differ. Its redacted form keeps the kind and hides the message
// unless "io" is set, and even then it reads "Io { kind, inner }" rather than "Custom { kind,
// error }".
TEST(IoErrorForms, StructuredAndRedacted) {
  const IoError os = IoError::from_os(5, IoErrorKind::kPermissionDenied, "Access is denied.");
  const IoError kind = IoError::from_kind(IoErrorKind::kNotFound);
  const IoError fixed =
      IoError::with_message(IoErrorKind::kInvalidData, "stream did not contain valid UTF-8");
  const IoError custom = IoError::custom(IoErrorKind::kNotFound, "registry key \"x\" not found");
  struct Case {
    const IoError& error;
    std::optional<std::string> value;
    std::string debug, programs;
  };
  const std::string os_form =
      R"(Os { code: 5, kind: PermissionDenied, message: "Access is denied." })";
  const std::string fixed_form =
      R"(Error { kind: InvalidData, message: "stream did not contain valid UTF-8" })";
  const Case kCases[] = {
      {os, std::nullopt, os_form, os_form},
      {kind, std::nullopt, "Kind(NotFound)", "Kind(NotFound)"},
      {fixed, std::nullopt, fixed_form, fixed_form},
      {custom, std::nullopt, R"(Custom { kind: NotFound, error: "registry key \"x\" not found" })",
       R"(Io { kind: NotFound, inner: "<redacted>" })"},
      {custom, "io", R"(Custom { kind: NotFound, error: "registry key \"x\" not found" })",
       R"(Io { kind: NotFound, inner: "registry key \"x\" not found" })"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.debug);
    EXPECT_EQ(qv::log::io_error_debug(c.error), c.debug);
    EXPECT_EQ(qv::log::redacted_io_error(c.error, setting(c.value)), c.programs);
  }
}

TEST(RedactedValue, PrintsRedactedUnlessTheCategoryIsUnredacted) {
  // The expected text follows the process's own setting, so the test holds whether or not JSON is
  // unredacted where it runs.
  const bool json = qv::log::unredact_enabled(UnredactCategory::kJson);
  EXPECT_EQ(fmt::format("{}", qv::log::redacted(UnredactCategory::kJson, 42)),
            json ? "42" : "<redacted>");
}

}  // namespace
