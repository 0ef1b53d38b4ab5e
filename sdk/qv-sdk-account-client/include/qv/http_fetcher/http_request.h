// File: qv/http_fetcher/http_request.h
//
// The record with which the account-server client describes one request, and
// the URL builder that joins a base URL with the record's path and query.
//
//   auto req = qv::http_fetcher::HttpRequest("GET", {"api", "v1", "vault", vault_id})
//                  .with_query({{"attrs", "all"}})
//                  .with_headers({{"Accept", "application/json"}});
//   std::string url = qv::http_fetcher::build_request_url(base, req.path_segments, req.query);
//
// Header names are compared without regard to letter case, so a later entry
// for "content-type" replaces an earlier "Content-Type" instead of sending
// both. Path segments, query keys and query values are percent-encoded by
// build_request_url (identifiers and route words pass unchanged), so a value
// cannot change the shape of the URL.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::http_fetcher {

struct CaseInsensitiveLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

// Header name to value; names compare case-insensitively, the first spelling
// of a name is kept.
using HeaderMap = std::map<std::string, std::string, CaseInsensitiveLess>;

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  HttpRequest(std::string method, std::vector<std::string> path_segments)
      : method(std::move(method)), path_segments(std::move(path_segments)) {}

  // Each entry replaces the value of a name already present.
  HttpRequest with_headers(HeaderMap more) &&;
  // Appends after the existing pairs; repeats are kept.
  HttpRequest with_query(QueryPairs more) &&;
  HttpRequest with_body(std::vector<uint8_t> bytes) &&;

  std::string method;
  std::vector<std::string> path_segments;
  QueryPairs query;
  HeaderMap headers;
  std::vector<uint8_t> body;
};

// base (with one "/" added unless it ends in "/") + segments joined by "/" +
// "?k=v&..." when there are query pairs; segments, keys and values are
// percent-encoded (every byte outside A-Z a-z 0-9 - . _ ~), but for the commas
// of a value, which stay as they are (list values such as "attrs=a,b").
std::string build_request_url(std::string_view base, const std::vector<std::string>& segments,
                              const QueryPairs& query);

}  // namespace qv::http_fetcher
