#include "qv/http_fetcher/http_request.h"

#include "qv/url/url.h"

#include <algorithm>

namespace qv::http_fetcher {

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
  auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) {
    return lower(static_cast<unsigned char>(x)) < lower(static_cast<unsigned char>(y));
  });
}

HttpRequest HttpRequest::with_headers(HeaderMap more) && {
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
  if (out.empty() || out.back() != '/') out += '/';
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i) out += '/';
    out += url::percent_encode_component(segments[i]);
  }
  for (size_t i = 0; i < query.size(); ++i) {
    out += i ? '&' : '?';
    out += url::percent_encode_component(query[i].first);
    out += '=';
    out += url::percent_encode_component(query[i].second);
  }
  return out;
}

}  // namespace qv::http_fetcher
