/*
 * Assembles requests and their URLs. The with_ methods consume the request they are called on and
 * return it, so they chain on a temporary or a moved value. build_request_url encodes each
 * segment, key and value on its own before joining them, so the separators it adds stay distinct
 * from the data.
 */
#include "qv/http_fetcher/http_request.h"

#include "qv/url/url.h"

#include <algorithm>

namespace qv::http_fetcher {

namespace {

// A query value keeps its commas: list values ("attrs=a,b") reach the server
// as it reads them, and a comma does not change how a query splits.
std::string encode_query_value(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t at = 0;;) {
    const std::size_t comma = value.find(',', at);
    // Without a further comma the length is larger than what is left, and substr cuts it to the
    // end.
    out += url::percent_encode_component(value.substr(at, comma - at));
    if (comma == std::string_view::npos) return out;
    out += ',';
    at = comma + 1;
  }
}

}  // namespace

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
  // Folds ASCII letters only, so the order does not depend on the locale.
  auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) {
    return lower(static_cast<unsigned char>(x)) < lower(static_cast<unsigned char>(y));
  });
}

HttpRequest HttpRequest::with_headers(HeaderMap more) && {
  // A header already present is replaced, whereas with_query appends and keeps repeated keys.
  for (auto& [name, value] : more) headers.insert_or_assign(name, std::move(value));
  return std::move(*this);
}

HttpRequest HttpRequest::with_query(QueryPairs more) && {
  for (auto& pair : more) query.push_back(std::move(pair));
  return std::move(*this);
}

HttpRequest HttpRequest::with_body(std::vector<uint8_t> bytes) && {
  body = std::move(bytes);
  return std::move(*this);
}

std::string build_request_url(std::string_view base, const std::vector<std::string>& segments,
                              const QueryPairs& query) {
  std::string out(base);
  // Base "/v1" with segments "users" and "7" gives "/v1/users/7".
  if (out.empty() || out.back() != '/') out += '/';
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i) out += '/';
    out += url::percent_encode_component(segments[i]);
  }
  for (size_t i = 0; i < query.size(); ++i) {
    out += i ? '&' : '?';
    out += url::percent_encode_component(query[i].first);
    out += '=';
    out += encode_query_value(query[i].second);
  }
  return out;
}

}  // namespace qv::http_fetcher
