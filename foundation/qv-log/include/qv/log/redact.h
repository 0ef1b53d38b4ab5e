// File: qv/log/redact.h
//
// The forms in which values that may carry user data are written to logs and
// into error texts. QV_UNREDACT_LOGS, read once per process, asks for more
// detail per category: a category is unredacted when the value contains its
// name or "all" (case-sensitive substring), or is exactly "1".
//
//   QV_LOG_ERROR("cannot read {}: {}", qv::log::redact_username_in_path(path),
//                qv::log::io_error_debug(error));
//   QV_LOG_WARN("bad reply: {}", qv::log::redacted(qv::log::UnredactCategory::kJson, body));
//   // "<redacted>" unless json is unredacted
//
// The user's name inside paths is always hidden, whatever the setting.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qv/io_error.h"
#include "qv/json/error.h"

namespace qv::log {

enum class UnredactCategory { kJson, kToml, kClipboard, kPasskey, kIo, kStderr, kUrl, kHttp };

// "json", "toml", "clipboard", "passkey", "io", "stderr", "url", "http".
std::string_view category_name(UnredactCategory category);

// A value of QV_UNREDACT_LOGS (absent when unset or not valid UTF-8).
class UnredactSetting {
 public:
  explicit UnredactSetting(std::optional<std::string> value) : value_(std::move(value)) {}
  // The process's setting: the first call reads the environment, concurrent
  // first callers wait for it, and later changes of the environment are not seen.
  static const UnredactSetting& process();

  const std::optional<std::string>& value() const { return value_; }
  bool enables(UnredactCategory category) const;

 private:
  std::optional<std::string> value_;
};

inline const std::optional<std::string>& unredact_logs_setting() {
  return UnredactSetting::process().value();
}
inline bool unredact_enabled(UnredactCategory category) {
  return UnredactSetting::process().enables(category);
}

// A value printed as "<redacted>" unless its category is unredacted.
template <class T>
struct Redacted {
  UnredactCategory category;
  const T& value;
};
template <class T>
Redacted<T> redacted(UnredactCategory category, const T& value) {
  return {category, value};
}

// --- JSON errors ------------------------------------------------------------

// Error("<message, quoted>", line: L, column: C)
std::string json_error_full_form(std::string_view message, std::uint64_t line,
                                 std::uint64_t column);
// The log form of a JSON error given its category and full form: the full form
// when json is unredacted, else "<redacted json data error>" for data errors,
// "<redacted io error>" for I/O errors (unless io is unredacted), and the full
// form for syntax and end-of-input errors.
std::string redacted_json_error(json::ErrorCategory category, std::string_view full_form,
                                const UnredactSetting& setting = UnredactSetting::process());
// The same with the reader's own text (error.to_string()) as the full form.
std::string redacted_json_error(const json::Error& error,
                                const UnredactSetting& setting = UnredactSetting::process());

// --- HTTP client errors -----------------------------------------------------

enum class HttpErrorKind { kBuilder, kRequest, kRedirect, kStatus, kBody, kDecode, kUpgrade };

// What the log form needs of an HTTP client error.
struct HttpErrorView {
  HttpErrorKind kind = HttpErrorKind::kRequest;
  std::string_view text;                // the error's own text (may contain the URL)
  std::optional<std::string_view> url;  // the request URL, when the error has one
  std::span<const std::string> causes;  // texts of the cause chain, outermost first
  bool connect_failure = false;         // a cause is the connection layer's connect error
};

// The log form: fixed texts for builder, body and decode errors; otherwise the
// error's text, with "failed connecting to host: " and one "caused by: " line
// per cause when http is unredacted and the error is a request or connection
// failure. The URL is always replaced by "<redacted URL>".
std::string redacted_http_error(const HttpErrorView& error,
                                const UnredactSetting& setting = UnredactSetting::process());
// Every occurrence of `url` in `text` replaced by "<redacted URL>".
std::string redact_url_in_text(std::string_view text, std::string_view url);

// --- Paths ------------------------------------------------------------------

// The user's name as the profile (home) folder spells it, computed once.
const std::optional<std::string>& profile_user_name();
// The last component of a profile folder path, or none.
std::optional<std::string> user_name_from_profile_folder(std::string_view folder);

// `path` with every component equal to the user's name (ignoring case)
// replaced by "<redacted-username>"; a path with a drive, a share or a
// backslash is rebuilt with backslashes, other paths with "/". Invalid UTF-8
// becomes U+FFFD.
std::string redact_username_in_path(std::string_view path);
std::string redact_username_in_path(std::string_view path,
                                    std::optional<std::string_view> user_name);

// --- I/O errors -------------------------------------------------------------

// The structured form: Os { code: 5, kind: PermissionDenied, message: "..." },
// Kind(NotFound), Error { kind: K, message: "..." }, Custom { kind: K, error: "..." }.
std::string io_error_debug(const IoError& error);
// For the programs' file and registry errors: an error wrapping an inner error
// is Io { kind: K, inner: "T" } with T "<redacted>" unless io is unredacted;
// every other error in its structured form.
std::string redacted_io_error(const IoError& error,
                              const UnredactSetting& setting = UnredactSetting::process());
}  // namespace qv::log

template <class T>
struct fmt::formatter<qv::log::Redacted<T>> : fmt::formatter<std::string_view> {
  template <class Ctx>
  auto format(const qv::log::Redacted<T>& r, Ctx& ctx) const {
    if (!qv::log::unredact_enabled(r.category)) {
      return fmt::formatter<std::string_view>::format("<redacted>", ctx);
    }
    return fmt::format_to(ctx.out(), "{}", r.value);
  }
};
