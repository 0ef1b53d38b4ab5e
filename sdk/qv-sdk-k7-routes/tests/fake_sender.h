// Test helper: an authenticated sender that records each request and
// answers from a script (an empty script answers "{}").
#pragma once

#include "qv/k7/k7_request.h"

#include <deque>
#include <string>
#include <vector>

namespace qv::k7_routes::testing {

class ScriptedSender : public k7::AuthenticatedSender {
 public:
  std::vector<k7::K7Request> sent;
  std::deque<Result<std::string, k7::K7ClientError>> answers;
  Result<std::string, k7::K7ClientError> send(k7::K7Request request) override {
    sent.push_back(std::move(request));
    if (answers.empty()) return std::string("{}");
    auto a = std::move(answers.front());
    answers.pop_front();
    return a;
  }
};

}  // namespace qv::k7_routes::testing
