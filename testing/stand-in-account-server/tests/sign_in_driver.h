// A minimal client for the stand-in's own tests: the sign-in and the
// authenticated requests written straight from the protocol, on the crypto
// core's client pieces (SRP client, session key, transport layer v2) and the
// SDK's HTTP fetcher. It lets each test bend one step (a wrong proof, a
// reused request id, a bad MAC) to see the server refuse it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "qv/crypto/session_key.h"
#include "qv/http_fetcher/http_fetcher.h"

namespace qv::stand_in_account::testing {

struct Answer {
  int status = 0;
  std::string body;  // opened when the request was protected and 2xx
  std::string http_version;
};

class SignInDriver {
 public:
  struct Options {
    bool stl_v2 = false;
    bool http2 = true;
    bool send_throttle_token = true;
    std::string throttle_assertion;  // empty: the server's default
  };
  SignInDriver(std::string base_url, nlohmann::json account, Options options);

  // The raw exchange: a JSON answer's status and body.
  Answer post_json(const std::string& path, const nlohmann::json& body,
                   const std::optional<std::string>& session_id,
                   const std::string& method = "POST");

  // Every step of the sign-in; the status of the first step that fails, 0 on
  // success. `wrong_proof` sends a changed client proof.
  Answer post_text(const std::string& path, const std::string& text,
                   const std::optional<std::string>& session_id,
                   const std::string& method = "POST");

  int sign_in(bool wrong_proof = false);
  const std::string& session_id() const { return session_id_; }
  std::uint64_t& next_request_id() { return next_id_; }

  // An authenticated request with the session (`request_id` given: that id).
  Answer request(const std::string& method, const std::string& path_and_query,
                 const std::string& body = {}, std::optional<std::uint64_t> request_id = {},
                 bool tamper_mac = false);

  int lookups_seen_not_registered = 0;

 private:
  std::string throttle_token() const;
  http_fetcher::HeaderMap base_headers() const;

  std::string base_;
  nlohmann::json account_;
  Options options_;
  std::shared_ptr<http_fetcher::ClientHttpFetcher> fetcher_;
  std::string session_id_;
  std::optional<crypto::SessionKey> key_;
  std::uint64_t next_id_ = 1;
};

}  // namespace qv::stand_in_account::testing
