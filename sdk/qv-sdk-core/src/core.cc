#include "qv/sdk/core.h"

#include <mutex>

namespace qv::sdk {

std::shared_ptr<SdkClient> ClientRegistry::get(uint64_t id) const {
  std::shared_lock lock(mu_);
  auto it = clients_.find(id);
  return it == clients_.end() ? nullptr : it->second;
}

void ClientRegistry::insert(uint64_t id, std::shared_ptr<SdkClient> client) {
  std::shared_ptr<SdkClient> old;
  {
    std::unique_lock lock(mu_);
    auto& slot = clients_[id];
    old = std::move(slot);
    slot = std::move(client);
  }
  // `old` is released outside the lock.
}

Status<SdkError> ClientRegistry::remove(uint64_t id) {
  std::shared_ptr<SdkClient> removed;
  {
    std::unique_lock lock(mu_);
    auto it = clients_.find(id);
    if (it == clients_.end())
      return Err(SdkError::internal("internal error: Could not drop SDK client. Invalid client ID"));
    removed = std::move(it->second);
    clients_.erase(it);
  }
  return {};
}

SdkCore& sdk_core() {
  static SdkCore* core = [] {
    auto* c = new SdkCore();
    c->fetcher = http_fetcher::ClientHttpFetcher::build();
    return c;
  }();
  return *core;
}

}  // namespace qv::sdk
