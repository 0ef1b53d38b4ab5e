#include "qv/k7/k7_client.h"

#include "qv/url/url.h"

namespace qv::k7 {

K7Request K7Request::with_headers(HeaderMap more) && {
  request = std::move(request).with_headers(std::move(more));
  return std::move(*this);
}
K7Request K7Request::with_query(http_fetcher::QueryPairs more) && {
  request = std::move(request).with_query(std::move(more));
  return std::move(*this);
}
K7Request K7Request::with_body(Bytes bytes) && {
  request = std::move(request).with_body(std::move(bytes));
  return std::move(*this);
}

Status<K7ClientError> check_method_and_body(std::string_view method, bool has_body) {
  const bool takes_body = method == "POST" || method == "PUT" || method == "PATCH";
  if (!takes_body && method != "GET" && method != "DELETE")
    return Err(K7ClientError::message("unsupported http method"));
  if (has_body && !takes_body)
    return Err(K7ClientError::message("request body unsupported for http method"));
  return {};
}

Status<K7ClientError> add_throttling_token_header(throttle_token::ThrottleToken* holder,
                                                  HeaderMap& headers) {
  if (!holder) return {};
  auto token = holder->current();
  if (!token)
    return Err(K7ClientError::with_detail(K7ClientErrorKind::kBadServiceAccountToken,
                                          token.error().display()));
  headers.insert_or_assign("QV-Throttling-Token", std::move(*token));
  return {};
}

Result<Bytes, K7ClientError> k7_send_http_request(const K7Connection& connection, std::string url,
                                                  std::string method, HeaderMap headers, Bytes body,
                                                  std::size_t max_body_bytes) {
  headers.insert_or_assign("QV-User-Agent", connection.qv_user_agent);
  headers.insert_or_assign("User-Agent", connection.user_agent);
  headers.insert_or_assign("X-Marrowind-Client", connection.client_header);
  for (const auto& [name, value] : connection.headers) headers.insert_or_assign(name, value);
  if (!connection.fetcher) return Err(K7ClientError::message("no HTTP transport"));
  auto response =
      max_body_bytes
          ? connection.fetcher->fetch_bounded(url, std::move(method), std::move(headers),
                                              std::move(body), max_body_bytes)
          : connection.fetcher->fetch(url, std::move(method), std::move(headers), std::move(body));
  if (!response) return Err(fetch_error_to_k7_error(response.error()));
  QV_TRY(k7_status_to_error(response->status));
  return std::move(response->body);
}

Result<std::pair<std::string, std::string>, K7ClientError> request_url_parts(
    std::string_view text) {
  auto url = url::parse(text);
  if (!url) return Err(with_context("malformed request URL", url::to_text(url.error().kind)));
  std::string path = url->pathname();
  if (url->query()) {
    path += '?';
    path += *url->query();
  }
  return std::pair{url->has_host() ? url->hostname() : std::string(), std::move(path)};
}

Result<Bytes, K7ClientError> send_unauthenticated_bytes(const K7Client& client, std::string method,
                                                        std::vector<std::string> segments,
                                                        HeaderMap headers, Bytes body) {
  QV_TRY(check_method_and_body(method, !body.empty()));
  QV_TRY(add_throttling_token_header(client.throttle_secret.get(), headers));
  std::string url = http_fetcher::build_request_url(client.sign_in_address, segments, {});
  return k7_send_http_request(client.connection, std::move(url), std::move(method),
                              std::move(headers), std::move(body));
}

}  // namespace qv::k7
