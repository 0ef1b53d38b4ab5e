// File: qv/invocations/client_registry.h
//
// The registry of the library's live clients, with the counter that issues
// their ids: each is one of the two kinds init_client makes, a full,
// signed-in client or a workload client. Built on first use, never
// destroyed.
//
//   ClientRegistry& registry = client_registry();
//   uint64_t id = registry.next_id();
//   registry.insert(id, make_full_client(std::move(signed_in)));
//   if (auto client = registry.get(id)) run(*client);   // holds its own reference
//
// The lock is held for one map operation only, so a running operation never
// blocks release_client or init_client on other threads.
#pragma once

#include "qv/cc_client/workload_client.h"
#include "qv/invocations/dispatch.h"
#include "qv/result.h"
#include "qv/sdk/sdk_error.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <variant>

namespace qv::invocations {

using RegisteredClient =
    std::variant<std::shared_ptr<FullClient>, std::shared_ptr<cc_client::WorkloadClient>>;

class ClientRegistry {
 public:
  // 0, 1, 2, ... across threads.
  uint64_t next_id() { return next_id_.fetch_add(1, std::memory_order_seq_cst); }
  // Nothing for an unknown id.
  std::optional<RegisteredClient> get(uint64_t id) const;
  // Replaces a client already registered under the id.
  void insert(uint64_t id, RegisteredClient client);
  // Internal "internal error: Could not drop SDK client. Invalid client ID"
  // for an unknown id.
  Status<sdk::SdkError> remove(uint64_t id);

 private:
  std::atomic<uint64_t> next_id_{0};
  mutable std::shared_mutex mu_;
  std::unordered_map<uint64_t, RegisteredClient> clients_;
};

// The process's registry, built by the first caller.
ClientRegistry& client_registry();

}  // namespace qv::invocations
