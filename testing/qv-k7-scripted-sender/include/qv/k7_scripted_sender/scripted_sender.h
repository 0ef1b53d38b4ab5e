// File: qv/k7_scripted_sender/scripted_sender.h
//
// Test helper: an authenticated sender that records each request and
// answers from a script (an empty script answers "{}"), and the request's
// line and body as text.
#pragma once

#include "qv/http_fetcher/http_request.h"
#include "qv/k7_routes/sender.h"

#include <deque>
#include <string>
#include <vector>

namespace qv::k7_routes::testing {

class ScriptedSender : public AuthenticatedSender {
 public:
  std::vector<K7Request> sent;
  std::deque<Result<Bytes, K7ClientError>> answers;
  void answer(std::string_view text) { answers.push_back(k7::bytes_of(text)); }
  void fail(K7ClientError e) { answers.push_back(Err(std::move(e))); }
  Result<Bytes, K7ClientError> send(K7Request request) override {
    sent.push_back(std::move(request));
    if (answers.empty()) return k7::bytes_of("{}");
    auto a = std::move(answers.front());
    answers.pop_front();
    return a;
  }
};

// "GET https://h/api/..." with the URL as the sender builds it.
inline std::string url_of(const K7Request& r, std::string_view base = "https://h") {
  return http_fetcher::build_request_url(base, r.request.path_segments, r.request.query);
}
inline std::string line(const K7Request& r) { return r.request.method + " " + url_of(r); }
inline std::string body_of(const K7Request& r) { return std::string(text_of(r.request.body)); }

}  // namespace qv::k7_routes::testing
