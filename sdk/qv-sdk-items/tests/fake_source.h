// An in-memory ItemSource: vaults, items and file contents, with every call
// recorded and any call made to fail.
#pragma once

#include "qv/secret_resolution/item_source.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qv::secret_resolution::testing {

using item_api::ItemApiError;
using item_api::ItemApiErrorKind;
using model_item::ModelItem;

// A 26-character id of identifier form ending in `tail`.
inline std::string object_id(std::string_view tail) {
  std::string id(26 - tail.size(), '0');
  id += tail;
  return id;
}

class FakeSource : public ItemSource {
 public:
  void add_vault(std::string_view id, std::optional<std::string> name,
                 bool with_attributes = true) {
    item_api::ItemApiVault v;
    v.id = SharedString::copy_of(id);
    if (with_attributes) {
      v.attributes.emplace();
      v.attributes->name = std::move(name);
    }
    vaults_.push_back(std::move(v));
  }
  ModelItem& add_item(std::string_view vault, std::string_view id, std::string title,
                      model_item::ItemState state = model_item::ItemState::kActive) {
    ModelItem item;
    item.id = SharedString::copy_of(id);
    item.overview.title = std::move(title);
    item.state = state;
    items_.push_back(Stored{std::string(vault), std::move(item)});
    return items_.back().item;
  }
  void add_file(std::string_view name, std::string_view content) {
    files_.insert_or_assign(std::string(name), std::string(content));
  }

  // Failures, by call name ("list_vaults", "list_items", "get_item",
  // "get_items", "download_file").
  std::map<std::string, ItemApiError> failures;
  // Every call, e.g. "list_items <vault>" or "get_items <vault> 50".
  std::vector<std::string> calls;

  Result<std::vector<item_api::ItemApiVault>, ItemApiError> list_vaults() override {
    calls.push_back("list_vaults");
    if (auto f = failures.find("list_vaults"); f != failures.end()) return Err(f->second);
    return vaults_;
  }

  Result<std::vector<item_api::ListedItemOverview>, ItemApiError> list_items(
      const SharedString& vault_id) override {
    calls.push_back("list_items " + std::string(vault_id.view()));
    if (auto f = failures.find("list_items"); f != failures.end()) return Err(f->second);
    if (!has_vault(vault_id)) return Err(ItemApiError::of(ItemApiErrorKind::kVaultNotFound));
    std::vector<item_api::ListedItemOverview> out;
    for (const Stored& s : items_) {
      if (s.vault != vault_id.view()) continue;
      item_api::ListedItemOverview o;
      o.id = s.item.id;
      o.vault_id = vault_id;
      o.title = s.item.overview.title;
      o.state = s.item.state;
      out.push_back(std::move(o));
    }
    return out;
  }

  Result<ModelItem, ItemApiError> get_item(const SharedString& vault_id,
                                           const SharedString& item_id) override {
    calls.push_back("get_item " + std::string(vault_id.view()) + " " + std::string(item_id.view()));
    if (auto f = failures.find("get_item"); f != failures.end()) return Err(f->second);
    const Stored* s = find(vault_id, item_id);
    if (!s) return Err(ItemApiError::of(ItemApiErrorKind::kItemNotFound));
    if (s->item.state != model_item::ItemState::kActive)
      return Err(ItemApiError::of(ItemApiErrorKind::kItemNotActive));
    return s->item;
  }

  Result<std::vector<std::optional<ModelItem>>, ItemApiError> get_items(
      const SharedString& vault_id, std::span<const SharedString> item_ids) override {
    calls.push_back("get_items " + std::string(vault_id.view()) + " " +
                    std::to_string(item_ids.size()));
    if (auto f = failures.find("get_items"); f != failures.end()) return Err(f->second);
    if (!has_vault(vault_id)) return Err(ItemApiError::of(ItemApiErrorKind::kVaultNotFound));
    std::vector<std::optional<ModelItem>> out;
    for (const SharedString& id : item_ids) {
      const Stored* s = find(vault_id, id);
      if (s && s->item.state != model_item::ItemState::kActive)
        return Err(ItemApiError::of(ItemApiErrorKind::kItemNotActive));
      out.push_back(s ? std::optional<ModelItem>(s->item) : std::nullopt);
    }
    return out;
  }

  Result<SecretBuffer, ItemApiError> download_file(const model_item::DocumentAttributes& file,
                                                   const SharedString& vault_id,
                                                   const SharedString& item_id) override {
    calls.push_back("download_file " + file.file_name);
    if (auto f = failures.find("download_file"); f != failures.end()) return Err(f->second);
    if (!find(vault_id, item_id)) return Err(ItemApiError::of(ItemApiErrorKind::kItemNotFound));
    auto it = files_.find(file.file_name);
    if (it == files_.end()) return Err(ItemApiError::of(ItemApiErrorKind::kFileNotFound));
    return SecretBuffer(std::string_view(it->second));
  }

  std::size_t count(std::string_view prefix) const {
    std::size_t n = 0;
    for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0;
    return n;
  }

 private:
  struct Stored {
    std::string vault;
    ModelItem item;
  };
  bool has_vault(const SharedString& id) const {
    for (const auto& v : vaults_)
      if (v.id == id) return true;
    return false;
  }
  const Stored* find(const SharedString& vault, const SharedString& id) const {
    for (const Stored& s : items_)
      if (s.vault == vault.view() && s.item.id == id) return &s;
    return nullptr;
  }
  std::vector<item_api::ItemApiVault> vaults_;
  std::deque<Stored> items_;
  std::map<std::string, std::string> files_;
};

}  // namespace qv::secret_resolution::testing
