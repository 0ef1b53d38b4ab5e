// A scripted transport for the sender tests: it records every request and
// answers from a queue (or with a function of the request).
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "qv/http_fetcher/http_fetcher.h"

namespace qv::k7::testing {

struct SeenRequest {
  std::string url;
  std::string method;
  http_fetcher::HeaderMap headers;
  std::string body;
};

class FakeFetcher final : public http_fetcher::HttpFetcher {
 public:
  using Answer = Result<http_fetcher::HttpResponse, http_fetcher::FetchError>;
  using Handler = std::function<Answer(const SeenRequest&)>;

  // Records the request before choosing an answer, so requests that end in a failure are seen too.
  Answer fetch(std::string_view url, std::string method, http_fetcher::HeaderMap headers,
               std::vector<uint8_t> body) override {
    SeenRequest seen{std::string(url), std::move(method), std::move(headers),
                     std::string(body.begin(), body.end())};
    std::unique_lock lock(mu_);
    seen_.push_back(seen);
    if (handler_) {
      // The handler is copied and then run with the lock released. It may therefore call answer or
      // seen on this same fetcher, which would deadlock on the plain mutex otherwise.
      Handler h = handler_;
      lock.unlock();
      return h(seen);
    }
    // A request nobody scripted gets status 599 at once and does not wait for an answer.
    if (queue_.empty()) return http_fetcher::HttpResponse{599, {}, {}};
    Answer a = std::move(queue_.front());
    queue_.pop_front();
    return a;
  }

  void answer(uint16_t status, std::string body) {
    std::lock_guard lock(mu_);
    queue_.push_back(http_fetcher::HttpResponse{status, {}, {body.begin(), body.end()}});
  }
  void fail(http_fetcher::FetchError e) {
    std::lock_guard lock(mu_);
    queue_.push_back(Err(std::move(e)));
  }
  // While a handler is set the queue is left untouched; setting an empty function goes back to the
  // queue.
  void handle(Handler h) {
    std::lock_guard lock(mu_);
    handler_ = std::move(h);
  }
  // Returns a copy taken under the lock, so a test must call it again to see later requests.
  std::vector<SeenRequest> seen() const {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  mutable std::mutex mu_;
  std::deque<Answer> queue_;
  Handler handler_;
  std::vector<SeenRequest> seen_;
};

inline http_fetcher::HttpResponse ok(std::string body, uint16_t status = 200) {
  return {status, {}, {body.begin(), body.end()}};
}

}  // namespace qv::k7::testing
