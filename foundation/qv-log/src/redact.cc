/*
 * Decides how much of an error's text goes into the logs. The setting comes from QV_UNREDACT_LOGS,
 * read once per process, and UnredactSetting::enables answers for one category at a time. The
 * JSON, HTTP and I/O functions take a setting and, depending on the kind of error, return its full
 * text, a shortened one or a placeholder.
 */
#include "qv/log/redact.h"

#include <cstdlib>

#include "internal.h"
#include "qv/text.h"

namespace qv::log {

// These are the words enables() looks for in the variable, so renaming one changes what has to be
// set there.
std::string_view category_name(UnredactCategory category) {
  switch (category) {
    case UnredactCategory::kJson:
      return "json";
    case UnredactCategory::kToml:
      return "toml";
    case UnredactCategory::kClipboard:
      return "clipboard";
    case UnredactCategory::kPasskey:
      return "passkey";
    case UnredactCategory::kIo:
      return "io";
    case UnredactCategory::kStderr:
      return "stderr";
    case UnredactCategory::kUrl:
      return "url";
    case UnredactCategory::kHttp:
      return "http";
  }
  return "";
}

const UnredactSetting& UnredactSetting::process() {
  // A function-local static: concurrent first callers wait for the one read. It
  // is never destroyed, so threads that log while the process ends still read it.
  static const UnredactSetting* const setting =
      new UnredactSetting([]() -> std::optional<std::string> {
        const char* value = std::getenv("QV_UNREDACT_LOGS");
        // A value that is not valid UTF-8 counts as unset, so it enables nothing.
        if (value == nullptr || !qv::is_valid_utf8(value)) return std::nullopt;
        return std::string(value);
      }());
  return *setting;
}

// The names are found by a case-sensitive substring search, so the separator is free: "json,http"
// enables those two. "all" counts anywhere in the value, but "1" must be the whole of it, so "10"
// enables nothing.
bool UnredactSetting::enables(UnredactCategory category) const {
  if (!value_) return false;
  return value_->find(category_name(category)) != std::string::npos ||
         value_->find("all") != std::string::npos || *value_ == "1";
}

namespace detail {

// Asking for the setting is what performs the read; later calls find it done, so vlog can call
// this for every record.
void init_unredact_logs_setting() { (void)UnredactSetting::process(); }

}  // namespace detail

std::string json_error_full_form(std::string_view message, std::uint64_t line,
                                 std::uint64_t column) {
  std::string out = "Error(";
  qv::append_debug_quoted(out, message);
  out += fmt::format(", line: {}, column: {})", line, column);
  return out;
}

std::string redacted_json_error(json::ErrorCategory category, std::string_view full_form,
                                const UnredactSetting& setting) {
  // The json category opens every kind of JSON error, so it is asked first. Below it, a data error
  // stays hidden whatever else is enabled, an I/O error also opens with the io category, and
  // syntax and end-of-input errors are shown in full.
  if (setting.enables(UnredactCategory::kJson)) return std::string(full_form);
  switch (category) {
    case json::ErrorCategory::kData:
      return "<redacted json data error>";
    case json::ErrorCategory::kIo:
      if (setting.enables(UnredactCategory::kIo)) return std::string(full_form);
      return "<redacted io error>";
    case json::ErrorCategory::kSyntax:
    case json::ErrorCategory::kEof:
      return std::string(full_form);
  }
  return std::string(full_form);
}

std::string redacted_json_error(const json::Error& error, const UnredactSetting& setting) {
  return redacted_json_error(error.category(), error.to_string(), setting);
}

std::string redact_url_in_text(std::string_view text, std::string_view url) {
  // An empty url would be found at every position without moving pos forward, and the loop below
  // would not end.
  if (url.empty()) return std::string(text);
  std::string out;
  std::size_t pos = 0;
  while (true) {
    std::size_t hit = text.find(url, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out += "<redacted URL>";
    // Goes on behind the match in the original text, so the placeholder itself is not searched.
    pos = hit + url.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::string redacted_http_error(const HttpErrorView& error, const UnredactSetting& setting) {
  // The first three kinds get a fixed sentence under any setting, and their own text, causes and
  // URL are left out. The remaining kinds go on to the code below.
  switch (error.kind) {
    case HttpErrorKind::kBuilder:
      return "bad data provided to builder";
    case HttpErrorKind::kBody:
      return "request or response body error";
    case HttpErrorKind::kDecode:
      return "error decoding response body";
    case HttpErrorKind::kRequest:
    case HttpErrorKind::kRedirect:
    case HttpErrorKind::kStatus:
    case HttpErrorKind::kUpgrade:
      break;
  }
  // The causes are listed when the http category is enabled and the error is a request error or a
  // failure to connect. Otherwise error.text stands alone.
  const bool detailed = setting.enables(UnredactCategory::kHttp) &&
                        (error.kind == HttpErrorKind::kRequest || error.connect_failure);
  std::string text;
  if (detailed) {
    text = "failed connecting to host: ";
    text.append(error.text);
    text.push_back('\n');
    for (const std::string& cause : error.causes) {
      text += "caused by: ";
      text += cause;
      text.push_back('\n');
    }
  } else {
    text = std::string(error.text);
  }
  // Done last, over the finished text, so a URL repeated in one of the causes is replaced as well.
  if (error.url) text = redact_url_in_text(text, *error.url);
  return text;
}

// Gives each shape its own form and hides nothing; redacted_io_error is the variant that can
// withhold a message. Doubled braces in the format strings print as single ones.
std::string io_error_debug(const IoError& error) {
  const std::string_view kind = io_error_kind_name(error.kind());
  std::string out;
  switch (error.shape()) {
    case IoError::Shape::kOs:
      // os_code() is dereferenced unchecked, so this relies on an error of shape kOs having a
      // code.
      out = fmt::format("Os {{ code: {}, kind: {}, message: ", *error.os_code(), kind);
      qv::append_debug_quoted(out, error.message());
      out += " }";
      break;
    case IoError::Shape::kKind:
      out = fmt::format("Kind({})", kind);
      break;
    case IoError::Shape::kFixedMessage:
      out = fmt::format("Error {{ kind: {}, message: ", kind);
      qv::append_debug_quoted(out, error.message());
      out += " }";
      break;
    case IoError::Shape::kCustom:
      out = fmt::format("Custom {{ kind: {}, error: ", kind);
      qv::append_debug_quoted(out, error.message());
      out += " }";
      break;
  }
  return out;
}

std::string redacted_io_error(const IoError& error, const UnredactSetting& setting) {
  // Just the custom shape has its message withheld; the others are written in full under any
  // setting.
  if (error.shape() != IoError::Shape::kCustom) return io_error_debug(error);
  std::string out = fmt::format("Io {{ kind: {}, inner: ", io_error_kind_name(error.kind()));
  // The kind stays visible either way; without the io category the placeholder takes the message's
  // place and is quoted like it.
  qv::append_debug_quoted(out, setting.enables(UnredactCategory::kIo)
                                   ? std::string_view(error.message())
                                   : std::string_view("<redacted>"));
  out += " }";
  return out;
}

}  // namespace qv::log
