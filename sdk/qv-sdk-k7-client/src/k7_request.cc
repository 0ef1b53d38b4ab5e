#include "qv/k7/k7_request.h"

#include "qv/url/url.h"

namespace qv::k7 {

std::string_view method_name(HttpMethod m) {
  switch (m) {
    case HttpMethod::kGet:
      return "GET";
    case HttpMethod::kPost:
      return "POST";
    case HttpMethod::kPut:
      return "PUT";
    case HttpMethod::kDelete:
      return "DELETE";
    case HttpMethod::kPatch:
      return "PATCH";
    case HttpMethod::kHead:
      return "HEAD";
    case HttpMethod::kOptions:
      return "OPTIONS";
    case HttpMethod::kTrace:
      return "TRACE";
    case HttpMethod::kConnect:
      return "CONNECT";
  }
  return "GET";
}

K7Request K7Request::make(HttpMethod method, std::vector<std::string> path) {
  K7Request r;
  r.method = method;
  r.path = std::move(path);
  return r;
}

K7Request&& K7Request::with_query(std::vector<std::pair<std::string, std::string>> pairs) && {
  for (auto& p : pairs) query.push_back(std::move(p));
  return std::move(*this);
}

K7Request&& K7Request::with_headers(const std::map<std::string, std::string>& more) && {
  for (const auto& [k, v] : more) headers.insert_or_assign(k, v);
  return std::move(*this);
}

K7Request&& K7Request::with_body(std::string bytes) && {
  body = std::move(bytes);
  return std::move(*this);
}

std::string build_request_url(std::string_view base, const K7Request& req) {
  std::string url(base);
  while (!url.empty() && url.back() == '/') url.pop_back();
  for (const std::string& s : req.path) {
    url += '/';
    url += url::percent_encode_component(s);
  }
  for (size_t i = 0; i < req.query.size(); ++i) {
    url += i == 0 ? '?' : '&';
    url += url::percent_encode_component(req.query[i].first);
    url += '=';
    url += url::percent_encode_component(req.query[i].second);
  }
  return url;
}

Status<K7ClientError> status_to_error(uint16_t status) {
  using K = K7ClientErrorKind;
  if (status >= 200 && status <= 299) return {};
  switch (status) {
    case 400:
      return Err(K7ClientError::message("bad request"));
    case 401:
      return Err(K7ClientError::of(K::kUnauthenticated));
    case 403:
      return Err(K7ClientError::of(K::kForbidden));
    case 404:
      return Err(K7ClientError::of(K::kNotFound));
    case 408:
      return Err(K7ClientError::of(K::kTimeout));
    case 409:
      return Err(K7ClientError::of(K::kConflict));
    case 429:
      return Err(K7ClientError::of(K::kRateLimited));
    case 500:
      return Err(K7ClientError::message("internal server error"));
    default:
      return Err(
          K7ClientError::message("unexpected status code in response: " + std::to_string(status)));
  }
}

K7ClientError decoding_error(Sender sender, const json::Error& e) {
  std::string text = sender == Sender::kAuthenticated
                         ? "when deserializing HTTP responses into the corresponding types in "
                           "authenticated requests: "
                         : "when deserializing HTTP responses into the corresponding types in "
                           "unauthenticated request: ";
  return K7ClientError::message(text + e.to_string());
}

K7ClientError serializing_error(std::string_view what) {
  return K7ClientError::message("when serializing body: " + std::string(what));
}

}  // namespace qv::k7
