// File: qv/k7_routes/sender.h
//
// The authenticated sender as the routes see it, and the reading of an
// answer body as a route's record.
//
//   qv::k7_routes::ClientSender sender(client);   // a k7::K7AuthenticatedClient
//   auto rec = qv::k7_routes::decode_answer<MyRecord>(body);
//   // "when deserializing HTTP responses into the corresponding types in
//   // authenticated requests: <reader error, redacted as the client does>"
//
// Routes take the interface so that tests can script the server's side.
#pragma once

#include "qv/json/json.h"
#include "qv/k7/authenticated.h"
#include "qv/k7/k7_client.h"
#include "qv/k7/k7_error.h"
#include "qv/log/redact.h"
#include "qv/result.h"

#include <memory>
#include <string_view>

namespace qv::k7_routes {

using k7::Bytes;
using k7::K7ClientError;
using k7::K7Request;

class AuthenticatedSender {
 public:
  virtual ~AuthenticatedSender() = default;
  // The opened answer body, or the sender's error (status mapping,
  // transport, session, body protection).
  virtual Result<Bytes, K7ClientError> send(K7Request request) = 0;
};

// The account-server client of a signed-in SDK client.
class ClientSender : public AuthenticatedSender {
 public:
  explicit ClientSender(std::shared_ptr<k7::K7AuthenticatedClient> client)
      : client_(std::move(client)) {}
  Result<Bytes, K7ClientError> send(K7Request request) override {
    return client_->send(std::move(request));
  }

 private:
  std::shared_ptr<k7::K7AuthenticatedClient> client_;
};

inline std::string_view text_of(const Bytes& body) {
  return {reinterpret_cast<const char*>(body.data()), body.size()};
}

// One JSON document of T (whitespace around it only).
template <class T>
Result<T, K7ClientError> decode_answer(const Bytes& body) {
  auto value = json::from_json<T>(text_of(body));
  if (!value) {
    return Err(k7::with_context(k7::K7AuthenticatedClient::kAuthenticatedDecodeContext,
                                log::redacted_json_error(value.error())));
  }
  return std::move(*value);
}

}  // namespace qv::k7_routes
