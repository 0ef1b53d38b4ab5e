// File: qv/k7/k7_request.h
//
// One account-server request as a route builds it, before any sender adds
// session, MAC, throttle or identity headers, and the two steps every route
// shares around the send: the status mapping and the decoding of the answer.
//
//   auto req = qv::k7::K7Request::make(qv::k7::HttpMethod::kGet, {"api", "v3", "vault", id})
//                  .with_query({{"attrs", "combined-access"}});
//   std::string url = qv::k7::build_request_url("https://a.example", req);
//   // "https://a.example/api/v3/vault/<id, percent-encoded>?attrs=combined-access"
//   QV_TRY(qv::k7::status_to_error(404));   // K7ClientError NotFound
//   auto rec = qv::k7::decode_answer<MyRecord>(body);  // "when deserializing ..." on failure
//
// Path segments and query keys and values are percent-encoded when the URL
// is built (every byte outside ALPHA DIGIT - . _ ~), so no text that came
// from a caller or a server can change the path or the query of a request.
#pragma once

#include "qv/json/json.h"
#include "qv/k7/k7_error.h"
#include "qv/result.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::k7 {

enum class HttpMethod : uint8_t { kGet, kPost, kPut, kDelete, kPatch, kHead, kOptions, kTrace, kConnect };
// "GET", "POST", ...
std::string_view method_name(HttpMethod m);

struct K7Request {
  HttpMethod method = HttpMethod::kGet;
  std::vector<std::string> path;                          // joined with "/" behind the base URL
  std::vector<std::pair<std::string, std::string>> query;  // key=value, in order
  std::map<std::string, std::string> headers;             // a later insertion replaces a value
  std::string body;                                       // JSON text; empty means no body
  bool decrypt_response_body = true;
  bool encrypt_request_body = true;

  static K7Request make(HttpMethod method, std::vector<std::string> path);
  K7Request&& with_query(std::vector<std::pair<std::string, std::string>> pairs) &&;
  K7Request&& with_headers(const std::map<std::string, std::string>& more) &&;
  K7Request&& with_body(std::string bytes) &&;
};

// base + "/" + the segments, then "?" + "k=v" pairs joined with "&" when
// there are any; a "/" that ends the base is not doubled.
std::string build_request_url(std::string_view base, const K7Request& req);

// 200 to 299: success; 400 "bad request"; 401 Unauthorized; 403 Forbidden;
// 404 NotFound; 408 RequestTimeout; 409 Conflict; 429 RateLimitExceeded;
// 500 "internal server error"; any other "unexpected status code in
// response: " and the number.
Status<K7ClientError> status_to_error(uint16_t status);

// Which sender decoded the answer; each has its own context text.
enum class Sender : uint8_t { kAuthenticated, kUnauthenticated };

// "when deserializing HTTP responses into the corresponding types in
// authenticated requests" (or "... in unauthenticated request") + ": " +
// the reader's message with its position.
K7ClientError decoding_error(Sender sender, const json::Error& e);

// The answer body read as one T, only whitespace after it.
template <class T>
Result<T, K7ClientError> decode_answer(std::string_view body,
                                       Sender sender = Sender::kAuthenticated) {
  auto v = json::from_json<T>(body);
  if (!v) return Err(decoding_error(sender, v.error()));
  return std::move(*v);
}

// The authenticated sender as a route sees it: the request goes out with the
// session's headers and protection and the opened answer body comes back,
// or the sender's error (status mapping, transport, session).
class AuthenticatedSender {
 public:
  virtual ~AuthenticatedSender() = default;
  virtual Result<std::string, K7ClientError> send(K7Request request) = 0;
};

// "when serializing body: " + the writer's message.
K7ClientError serializing_error(std::string_view what);

}  // namespace qv::k7
