// File: qv/k7/session.h
//
// The account session every authenticated request is made with, and the
// provider interface through which the authenticated client obtains and
// renews it.
//
//   auto session = std::make_shared<K7Session>(std::move(key), connection, first_id);
//   uint64_t id = session->take_request_id();   // one atomic fetch-and-add
//
// A session is immutable apart from its request counter and is shared by
// reference count; its key bytes and session id are wiped with the last
// reference. A request keeps its session for its whole exchange, also when a
// refresh replaces the provider's current session meanwhile.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "qv/crypto/session_key.h"
#include "qv/k7/k7_client.h"
#include "qv/k7/k7_error.h"
#include "qv/result.h"

namespace qv::k7 {

class K7Session {
 public:
  K7Session(crypto::SessionKey key, K7Connection client, std::uint64_t next_request_id)
      : key_(std::move(key)), client_(std::move(client)), next_request_id_(next_request_id) {}

  const crypto::SessionKey& key() const noexcept { return key_; }
  std::string_view session_id() const noexcept { return key_.session_id(); }
  const K7Connection& client() const noexcept { return client_; }
  // The id of the next request, raising the counter by one.
  std::uint64_t take_request_id() noexcept { return next_request_id_.fetch_add(1); }
  std::uint64_t next_request_id() const noexcept { return next_request_id_.load(); }

 private:
  crypto::SessionKey key_;
  K7Connection client_;
  std::atomic<std::uint64_t> next_request_id_;
};

using SharedSession = std::shared_ptr<K7Session>;

// Threading: both operations may be called by several requests at once;
// each implementation says how it serialises them.
class SessionProvider {
 public:
  virtual ~SessionProvider() = default;
  // The current session.
  virtual Result<SharedSession, K7ClientError> session() = 0;
  // Renews the session (after the server answered 401).
  virtual Status<K7ClientError> refresh() = 0;
};

}  // namespace qv::k7
