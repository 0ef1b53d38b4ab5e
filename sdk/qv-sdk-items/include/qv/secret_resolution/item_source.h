// File: qv/secret_resolution/item_source.h
//
// What resolving secret references asks of the item operations: the vaults
// of the signed-in account, one vault's item list, one item, a batch of
// items and a file's content. The SDK core adapts its item client to this;
// tests pass a small fake.
//
//   class MySource : public qv::secret_resolution::ItemSource { ... };
//   MySource source;
//   auto secret = qv::secret_resolution::resolve_secret_reference(source, "qv://v/i/password");
//
// Calls are made one after another from one thread; an implementation needs
// no lock for the resolution's sake.
#pragma once

#include "qv/item_api/item_api_error.h"
#include "qv/item_api/item_records.h"
#include "qv/model_item/item.h"
#include "qv/result.h"
#include "qv/secret.h"
#include "qv/shared_string.h"

#include <optional>
#include <span>
#include <vector>

namespace qv::secret_resolution {

class ItemSource {
 public:
  virtual ~ItemSource() = default;

  // Every vault the account can access, with its decrypted attributes when
  // they could be read.
  virtual Result<std::vector<item_api::ItemApiVault>, item_api::ItemApiError> list_vaults() = 0;

  // The vault's items with their states.
  virtual Result<std::vector<item_api::ListedItemOverview>, item_api::ItemApiError> list_items(
      const SharedString& vault_id) = 0;

  // One decrypted item; an archived or deleted one is kItemNotActive.
  virtual Result<model_item::ModelItem, item_api::ItemApiError> get_item(
      const SharedString& vault_id, const SharedString& item_id) = 0;

  // One entry per requested id, in request order: the item, or none when the
  // server had no such item. At most 50 ids per call.
  virtual Result<std::vector<std::optional<model_item::ModelItem>>, item_api::ItemApiError>
  get_items(const SharedString& vault_id, std::span<const SharedString> item_ids) = 0;

  // The plain content of a file of an item.
  virtual Result<SecretBuffer, item_api::ItemApiError> download_file(
      const model_item::DocumentAttributes& file, const SharedString& vault_id,
      const SharedString& item_id) = 0;
};

}  // namespace qv::secret_resolution
