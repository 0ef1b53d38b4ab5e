// File: qv/url/url.h
//
// A URL parser that follows the WHATWG URL Standard (the basic URL parser and
// the URL serializer), with IDNA/UTS-46 host processing through ICU.
//
//   auto base = qv::url::parse("https://example.org/a/b");
//   auto url = qv::url::parse("../c?x=1", &*base);
//   url->href();      // "https://example.org/c?x=1"
//   url->origin();    // "https://example.org"
//   url->hostname();  // "example.org"
//
// A Url is an immutable value; every accessor returns the standard's
// serialization of that component ("" when absent). Parsing never throws and
// accepts any bytes (invalid UTF-8 is handled as U+FFFD would be).
#pragma once

#include "qv/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::url {

enum class UrlErrorKind {
  kInvalidUrl,     // the input is not a URL
  kMissingScheme,  // a relative reference given without a base URL
};
std::string_view to_text(UrlErrorKind kind);

struct UrlError {
  UrlErrorKind kind = UrlErrorKind::kInvalidUrl;
  friend bool operator==(const UrlError&, const UrlError&) = default;
};

enum class HostKind { kNone, kDomain, kIpv4, kIpv6, kOpaque, kEmpty };

class Url {
 public:
  std::string href() const;
  std::string origin() const;  // "null" for an opaque origin
  std::string protocol() const { return scheme_ + ":"; }
  const std::string& scheme() const { return scheme_; }
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  std::string host() const;                              // hostname plus ":port" when a port is set
  const std::string& hostname() const { return host_; }  // IPv6 in brackets
  HostKind host_kind() const { return host_kind_; }
  bool has_host() const { return host_kind_ != HostKind::kNone; }
  std::string port() const;  // "" when absent or the scheme's default
  std::optional<uint16_t> port_number() const { return port_; }
  // The port, or the scheme's default port when none is set.
  std::optional<uint16_t> port_or_default() const;
  std::string pathname() const;
  std::string search() const;  // "" or "?query"
  // The query without its "?"; absent when the URL has none.
  const std::optional<std::string>& query() const { return query_; }
  std::string hash() const;  // "" or "#fragment"
  bool is_special() const;
  bool has_opaque_path() const { return opaque_path_; }

  // Same scheme, host and port (a tuple origin); opaque origins never match.
  bool same_origin(const Url& other) const;

  friend Result<Url, UrlError> parse(std::string_view input, const Url* base);
  friend class Parser;

 private:
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::string host_;
  HostKind host_kind_ = HostKind::kNone;
  std::optional<uint16_t> port_;
  bool opaque_path_ = false;
  std::vector<std::string> path_;  // one element holds an opaque path
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// Parses `input` against an optional base URL.
Result<Url, UrlError> parse(std::string_view input, const Url* base = nullptr);

// One name/value pair of form data, both decoded.
struct FormPair {
  std::string name;
  std::string value;
  friend bool operator==(const FormPair&, const FormPair&) = default;
};

// Reads a query as application/x-www-form-urlencoded data: pairs split on
// "&" (empty ones skipped), name and value at the first "=", "+" read as a
// space, then percent escapes decoded. Order and repeats are kept.
std::vector<FormPair> parse_form_data(std::string_view query);

// Percent-encodes every byte outside the unreserved set (ALPHA DIGIT - . _ ~),
// so the text can stand as one path segment or one query key or value.
std::string percent_encode_component(std::string_view text);

}  // namespace qv::url
