#include "qv/sdk/core.h"

#include <algorithm>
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
      return Err(
          SdkError::internal("internal error: Could not drop SDK client. Invalid client ID"));
    removed = std::move(it->second);
    clients_.erase(it);
  }
  return {};
}

std::optional<std::vector<std::string>> ensure_item_files_unchanged(const Item& stored,
                                                                    const Item& submitted) {
  auto sorted = [](const std::vector<ItemFile>& files) {
    std::vector<const ItemFile*> out;
    out.reserve(files.size());
    for (const ItemFile& f : files) out.push_back(&f);
    std::stable_sort(out.begin(), out.end(), [](const ItemFile* a, const ItemFile* b) {
      return a->attributes.id.view() < b->attributes.id.view();
    });
    return out;
  };
  const auto a = sorted(stored.files);
  const auto b = sorted(submitted.files);
  bool same = a.size() == b.size();
  for (size_t i = 0; same && i < a.size(); ++i) same = *a[i] == *b[i];
  same = same && stored.document == submitted.document;
  if (same) return std::nullopt;
  return std::vector<std::string>{
      "cannot modify files or documents through this function. Use the functions under items.files "
      "instead."};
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
