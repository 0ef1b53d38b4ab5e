/*
 * Maps client ids to clients behind one reader-writer lock, so lookups on several threads run side
 * by side while insert and remove hold it alone. get hands out a copy, which stays usable after
 * the entry is removed.
 */
#include "qv/invocations/client_registry.h"

#include <mutex>

namespace qv::invocations {

std::optional<RegisteredClient> ClientRegistry::get(uint64_t id) const {
  std::shared_lock lock(mu_);
  auto it = clients_.find(id);
  if (it == clients_.end()) return std::nullopt;
  return it->second;
}

void ClientRegistry::insert(uint64_t id, RegisteredClient client) {
  std::optional<RegisteredClient> old;
  {
    std::unique_lock lock(mu_);
    auto it = clients_.find(id);
    if (it == clients_.end()) {
      clients_.emplace(id, std::move(client));
    } else {
      old = std::move(it->second);
      it->second = std::move(client);
    }
  }
  // `old` is released outside the lock.
}

Status<sdk::SdkError> ClientRegistry::remove(uint64_t id) {
  // Declared before the locked block, so the client's destructor, if this was the last reference,
  // runs after the lock is let go.
  std::optional<RegisteredClient> removed;
  {
    std::unique_lock lock(mu_);
    auto it = clients_.find(id);
    if (it == clients_.end())
      return Err(
          sdk::SdkError::internal("internal error: Could not drop SDK client. Invalid client ID"));
    removed = std::move(it->second);
    clients_.erase(it);
  }
  return {};
}

ClientRegistry& client_registry() {
  // Never deleted, so a call still running at process exit can't meet a destroyed map.
  static ClientRegistry* registry = new ClientRegistry();
  return *registry;
}

}  // namespace qv::invocations
