/*
 * Turns a vault item into a share link by checking the request against the share policy,
 * encrypting a copy of the item under freshly made share keys and posting the result. share_limits
 * settles which limits apply; item_api_create_item_share then runs the steps in order and returns
 * at the first failure. The share secret leaves by two routes: encrypted with the vault key inside
 * the request, and in plain form in the returned link.
 */
#include "qv/k7_routes/share_create.h"

#include "qv/item_format/core_vault_item.h"
#include "qv/item_share_validation/share_validation.h"
#include "qv/k7_routes/routes.h"

#include <algorithm>

namespace qv::k7_routes {

namespace {

using item_api::ItemApiError;
using item_api::ItemApiErrorKind;

ItemApiError message(std::string text) {
  return ItemApiError::of(ItemApiErrorKind::kMessage, std::move(text));
}

ItemApiError forbidden_type() {
  return ItemApiError::of(ItemApiErrorKind::kBadInput, "forbidden recipient type");
}

}  // namespace

// allowed_types points into policy, so policy must outlive the result. With shared files, the file
// types and expiry win where set and otherwise fall back to the item-wide ones: a file max_expiry
// of 3600 against an item-wide 86400 gives 3600, an unset one gives 86400. max_views has no such
// fallback.
ShareLimits share_limits(const ShareItemPreflight& policy, bool has_shared_files,
                         bool one_time_only) {
  ShareLimits l;
  if (has_shared_files) {
    const Files& f = policy.files;
    l.allowed_types = f.allowed_types ? &*f.allowed_types : &policy.allowed_types;
    l.max_expiry = f.max_expiry.value_or(policy.max_expiry);
    l.max_views = f.max_views;
  } else {
    l.allowed_types = &policy.allowed_types;
    l.max_expiry = policy.max_expiry;
    l.max_views = policy.max_views;
  }
  if (one_time_only) l.max_views = 1;
  return l;
}

Result<std::string, ItemApiError> item_api_create_item_share(
    AuthenticatedSender& sender, ShareVault& vault, const model_item::ModelItem& item,
    const SharedString& vault_id, const ShareItemPreflight& policy, ItemShareType type,
    uint32_t requested_expiry, bool one_time_only) {
  // Unknown kinds must stop here, because the choice of wanted below would count them as public.
  if (type.kind == ItemShareType::Kind::kUnknown) return Err(forbidden_type());

  std::optional<std::vector<SharedString>> files;
  if (policy.files.allowed) {
    auto ids = item_share_validation::collect_share_file_uuids(item, policy.files.max_size);
    if (!ids) {
      return Err(message("failed to acquire file uuids: " +
                         std::string(item_share_validation::to_text(ids.error()))));
    }
    files = std::move(*ids);
  }

  // Uses files before it is moved into the request; an unset or empty list selects the item-wide
  // limits.
  const ShareLimits limits = share_limits(policy, files && !files->empty(), one_time_only);
  const auto wanted = type.kind == ItemShareType::Kind::kAuthenticated
                          ? sdk::ServerAllowedType::kAuthenticated
                          : sdk::ServerAllowedType::kPublic;
  if (std::find(limits.allowed_types->begin(), limits.allowed_types->end(), wanted) ==
      limits.allowed_types->end()) {
    return Err(forbidden_type());
  }

  auto keys = crypto::ItemShareKeys::generate();
  if (!keys) {
    return Err(message("failed to generate item sharing secret: " + keys.error().to_string()));
  }
  // The secret must be read before keys is moved into the conversion below. Wiping by capacity
  // also covers bytes past the end of the text.
  std::string text = keys->secret_text();
  const SecretString fragment{std::string_view(text)};
  secure_wipe(text.data(), text.capacity());

  QV_ASSIGN_OR_RETURN(CombinedAccess access, vault.vault_access(vault_id));
  auto keychain = vault.unlock(access);
  if (!keychain) {
    return Err(
        message("unlocking vault when sharing item: " + item_api::to_text(keychain.error())));
  }
  auto share_secret = (*keychain)->encrypt_with_key(
      crypto::ByteView(reinterpret_cast<const uint8_t*>(fragment.view().data()),
                       fragment.view().size()),
      vault_id.view());
  if (!share_secret) {
    return Err(message("encrypting with vault key when sharing item: " +
                       share_secret.error().to_string()));
  }

  auto copy = item_format::convert_item_format(item, std::move(*keys), policy.files.allowed);
  if (!copy) return Err(message("failed to convert to item share: " + copy.error().to_string()));

  CreateItemShareRequest req;
  req.uuid = copy->uuid;
  req.token = std::move(copy->token);
  req.vault_uuid = vault_id;
  req.item_uuid = item.id;
  req.item_version = item.version;
  req.enc_overview = std::move(copy->enc_overview);
  req.enc_details = std::move(copy->enc_details);
  req.enc_share_secret = std::move(*share_secret);
  req.file_references = std::move(files);
  req.type = std::move(type);
  // A longer request is shortened, not refused: 604800 asked against a limit of 86400 sends 86400.
  req.expiry = std::min(requested_expiry, limits.max_expiry);
  req.max_views = limits.max_views;

  auto answer = k7_create_item_share(sender, req);
  if (!answer) {
    return Err(item_api::item_api_error_of(answer.error(), item_api::ErrorContext::kShare));
  }
  return share_link(answer->url, fragment.view());
}

}  // namespace qv::k7_routes
