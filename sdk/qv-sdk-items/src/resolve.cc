/*
 * Resolves one secret reference to its value by finding the vault, then the item, then handing
 * both to resolve_secret_reference_step for the field. Vault and item segments can each be an
 * identifier or a name: one in identifier form is tried as an identifier first, and most failures
 * there lead on to a search by name. A rate limit or timeout met on the first try is remembered
 * and reported if the name search finds nothing, since "not found" would then be unproven. Errors
 * from the item source are translated to resolve errors on the way.
 */
#include "qv/secret_resolution/resolve.h"

#include "qv/item_conversion/field_rules.h"
#include "qv/text.h"
#include "qv/timer/wall_clock.h"

#include <optional>
#include <utility>
#include <vector>

namespace qv::secret_resolution {

namespace {

using item_api::ItemApiError;
using item_api::ItemApiErrorKind;
using secret_reference::ResolveErrorKind;
using E = SecretReferenceResolveError;

// A rate limit or timeout says nothing about whether the thing exists.
bool is_transient(const E& e) {
  return e.kind == ResolveErrorKind::kRateLimited || e.kind == ResolveErrorKind::kTimeout;
}

}  // namespace

std::uint64_t system_clock_secs() { return timer::unix_time_now_secs(); }

// Kinds with a counterpart map straight to it and drop the context, except a timeout, which
// carries the context as its text. The rest become kOther with the text "context: error".
SecretReferenceResolveError secret_reference_error_into_sdk(const ItemApiError& e,
                                                            std::string_view context) {
  switch (e.kind) {
    case ItemApiErrorKind::kRateLimited:
      return E::of(ResolveErrorKind::kRateLimited, e.detail);
    case ItemApiErrorKind::kItemNotActive:
      return E::of(ResolveErrorKind::kItemNotActive);
    case ItemApiErrorKind::kItemNotFound:
      return E::of(ResolveErrorKind::kNoItem);
    case ItemApiErrorKind::kVaultNotFound:
      return E::of(ResolveErrorKind::kNoVault);
    case ItemApiErrorKind::kFileNotFound:
      return E::of(ResolveErrorKind::kFileNotFound);
    case ItemApiErrorKind::kTimeout:
      return E::of(ResolveErrorKind::kTimeout, std::string(context));
    // These kinds are listed instead of using a default, so a compiler that warns about unhandled
    // enumerators will point here when a new kind is added.
    case ItemApiErrorKind::kItemUpdateFailed:
    case ItemApiErrorKind::kEnvironmentNotFound:
    case ItemApiErrorKind::kFileTooLarge:
    case ItemApiErrorKind::kFileWithoutName:
    case ItemApiErrorKind::kBadInput:
    case ItemApiErrorKind::kConflict:
    case ItemApiErrorKind::kForbidden:
    case ItemApiErrorKind::kBadCredentials:
    case ItemApiErrorKind::kSessionExpired:
    case ItemApiErrorKind::kDeviceSpecific:
    case ItemApiErrorKind::kMessage:
    case ItemApiErrorKind::kGettingGroup:
    case ItemApiErrorKind::kAccountNotFound:
      break;
  }
  std::string text(context);
  text += ": ";
  text += item_api::to_text(e);
  return E::of(ResolveErrorKind::kOther, std::move(text));
}

SecretReferenceResolveError secret_reference_error_from_message(std::string text) {
  return E::of(ResolveErrorKind::kOther, std::move(text));
}

// Tries the segment as an item ID, then as a title among the active items of the vault. Titles are
// compared in lower case, so "Mail" and "mail" are the same title, and two active items sharing it
// give kManyItems rather than an arbitrary pick.
Result<model_item::ModelItem, SecretReferenceResolveError> find_item_in_vault(
    ItemSource& source, const SharedString& vault_id, std::string_view item_segment) {
  static constexpr std::string_view kContext = "unable to retrieve item";
  std::optional<E> transient;
  if (item_conversion::is_valid_object_id(item_segment)) {
    auto item = source.get_item(vault_id, SharedString::copy_of(item_segment));
    if (item) return std::move(*item);
    E e = secret_reference_error_into_sdk(item.error(), kContext);
    // The ID did match an item, so falling back to titles could return a different item than the
    // one named.
    if (e.kind == ResolveErrorKind::kItemNotActive) return Err(std::move(e));
    // Any other failure: the segment may still be a title.
    if (is_transient(e)) transient = std::move(e);
  }
  auto listed = source.list_items(vault_id);
  if (!listed) return Err(secret_reference_error_into_sdk(listed.error(), kContext));
  const std::string wanted = unicode_lower(item_segment);
  std::optional<SharedString> found;
  for (const item_api::ListedItemOverview& overview : *listed) {
    // Inactive items are skipped before the comparison, so an archived item with the same title
    // does not make the reference ambiguous.
    if (overview.state != model_item::ItemState::kActive) continue;
    if (unicode_lower(overview.title) != wanted) continue;
    if (found) return Err(E::of(ResolveErrorKind::kManyItems));
    found = overview.id;
  }
  if (!found) {
    // The earlier rate limit or timeout outranks kNoItem: the item may exist under that ID.
    if (transient) return Err(std::move(*transient));
    return Err(E::of(ResolveErrorKind::kNoItem));
  }
  // The listing gives only overviews, so the full item is fetched by the ID found.
  auto item = source.get_item(vault_id, *found);
  if (!item) return Err(secret_reference_error_into_sdk(item.error(), kContext));
  return std::move(*item);
}

// If the vault segment works as an identifier, the vaults are never listed. Otherwise the vault is
// looked up by lower-cased name, and exactly one match is required.
Result<SecretString, SecretReferenceResolveError> resolve_secret_reference(ItemSource& source,
                                                                           std::string_view text,
                                                                           Clock clock) {
  auto parsed = SecretReference::parse(text);
  if (!parsed) return Err(E::parse(parsed.error()));
  const SecretReference& ref = *parsed;

  std::optional<E> transient;
  if (item_conversion::is_valid_object_id(ref.vault)) {
    const SharedString vault_id = SharedString::copy_of(ref.vault);
    auto item = find_item_in_vault(source, vault_id, ref.item);
    if (item) return resolve_secret_reference_step(ref, *item, vault_id, source, clock);
    // Dropped: a segment of identifier form is tried as a name next.
    if (is_transient(item.error())) transient = std::move(item.error());
  }

  auto vaults = source.list_vaults();
  if (!vaults)
    return Err(secret_reference_error_into_sdk(vaults.error(), "unable to retrieve vaults"));
  const std::string wanted = unicode_lower(ref.vault);
  std::optional<E> unnamed;
  std::vector<SharedString> matches;
  for (const item_api::ItemApiVault& vault : *vaults) {
    if (!vault.attributes || !vault.attributes->name) {
      // Vaults without a readable name cannot match, but only the first such problem is kept, and
      // it matters only if no other vault matches.
      if (!unnamed)
        unnamed = secret_reference_error_from_message(
            !vault.attributes ? "vault attributes are missing for the provided vault"
                              : "vault name is missing in the vault attributes");
      continue;
    }
    if (unicode_lower(*vault.attributes->name) == wanted) matches.push_back(vault.id);
  }
  // With no match, the most telling error wins: first the rate limit or timeout from the
  // identifier attempt, then the nameless vault, then plain kNoVault.
  if (matches.empty()) {
    if (transient) return Err(std::move(*transient));
    if (unnamed) return Err(std::move(*unnamed));
    return Err(E::of(ResolveErrorKind::kNoVault));
  }
  if (matches.size() > 1) return Err(E::of(ResolveErrorKind::kManyVaults));
  QV_ASSIGN_OR_RETURN(model_item::ModelItem item, find_item_in_vault(source, matches[0], ref.item));
  return resolve_secret_reference_step(ref, item, matches[0], source, clock);
}

}  // namespace qv::secret_resolution
