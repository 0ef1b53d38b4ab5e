// File: qv/sdk/core.h
//
// The process-wide core of the SDK core library: the one HTTP transport, the
// registry of live clients with the counter that issues their ids, and the
// trampolines to the host's callbacks. Built on first use, never destroyed.
//
//   qv::sdk::SdkCore& core = qv::sdk::sdk_core();
//   uint64_t id = core.next_client_id.fetch_add(1);
//   core.clients.insert(id, std::move(client));
//   if (auto c = core.clients.get(id)) run(*c);   // holds its own reference
//
// The registry's lock is held for one map operation only, so a running
// operation never blocks release_client or init_client on other threads.
#pragma once

#include "qv/result.h"
#include "qv/sdk/host_callbacks.h"
#include "qv/sdk/records.h"
#include "qv/http_fetcher/http_fetcher.h"
#include "qv/sdk/sdk_error.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv::sdk {

// A client of the registry. The signed-in kinds derive from it.
class SdkClient {
 public:
  virtual ~SdkClient() = default;
};

class ClientRegistry {
 public:
  std::shared_ptr<SdkClient> get(uint64_t id) const;
  // Replaces a client already registered under the id.
  void insert(uint64_t id, std::shared_ptr<SdkClient> client);
  // Internal "internal error: Could not drop SDK client. Invalid client ID"
  // for an unknown id.
  Status<SdkError> remove(uint64_t id);

 private:
  mutable std::shared_mutex mu_;
  std::unordered_map<uint64_t, std::shared_ptr<SdkClient>> clients_;
};

struct SdkCore {
  std::shared_ptr<http_fetcher::HttpFetcher> fetcher;
  ClientRegistry clients;
  std::atomic<uint64_t> next_client_id{0};
  Result<InjectedSession, std::string> (*get_session_trampoline)(uint64_t) = &host_get_session;
  Result<bool, std::string> (*is_stl_v2_enabled_trampoline)() = &host_is_stl_v2_enabled;
};

// The core, built by the first caller; concurrent first callers wait.
SdkCore& sdk_core();

// The guard of an item update or share: files (compared sorted by id) and
// document must be as stored. Nothing, or the one validation message
// "cannot modify files or documents through this function. Use the
// functions under items.files instead."
std::optional<std::vector<std::string>> ensure_item_files_unchanged(const Item& stored,
                                                                    const Item& submitted);

}  // namespace qv::sdk
