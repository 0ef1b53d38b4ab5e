/*
 * Resolves many secret references with few requests and returns an outcome for each distinct text.
 * References are parsed, assigned to vaults, grouped by vault, fetched in batches, and only then
 * resolved to fields. Failures tied to one reference are stored in error maps under key_of and
 * become its outcome, while a failure to list vaults or fetch items ends the whole call. Unlike
 * resolve_secret_reference, a vault name is matched before an identifier. Groups and kept items
 * point into the parsed list, which must not change once grouping has begun.
 */
#include "qv/secret_resolution/resolve_all.h"

#include "qv/item_conversion/field_rules.h"
#include "qv/text.h"

#include <optional>
#include <utility>
#include <vector>

namespace qv::secret_resolution {

namespace {

using model_item::ModelItem;
using random::KeyedMap;
using secret_reference::ResolveErrorKind;
using secret_reference::SecretReferenceSyntaxError;
using E = SecretReferenceResolveError;

constexpr std::string_view kInconsistent =
    "something went wrong when resolving multiple secret references";

// A text that tells references apart exactly: segments never hold "/", and
// the section's presence is marked apart from its text.
std::string key_of(const SecretReference& r) {
  std::string k;
  k.reserve(r.vault.size() + r.item.size() + r.field.size() + 8);
  k += r.vault;
  k += '/';
  k += r.item;
  k += '/';
  if (r.section) {
    k += 's';
    k += *r.section;
  }
  k += '/';
  k += r.field;
  k += '?';
  if (r.attribute) k += *r.attribute == SecretReferenceAttribute::kTotp ? 't' : 'o';
  return k;
}

// Lower-cased title -> ids of the vault's active items, per vault id.
using TitleIndex = KeyedMap<std::vector<SharedString>>;
using TitleCache = KeyedMap<TitleIndex>;

// Lists a vault at most once per successful listing and answers later titles from the cache.
// Titles are matched in lower case among active items only. Errors are returned to the caller,
// which stores them for the one reference, so even a failed listing does not end the whole call.
Result<SharedString, E> find_item_id_by_title_cached(ItemSource& source,
                                                     const SharedString& vault_id,
                                                     std::string_view title, TitleCache& cache) {
  auto it = cache.find(vault_id.view());
  if (it == cache.end()) {
    // Nothing is cached on failure: a later reference lists again.
    auto listed = source.list_items(vault_id);
    if (!listed)
      return Err(
          secret_reference_error_into_sdk(listed.error(), "unable to retrieve multiple items"));
    TitleIndex index;
    for (const item_api::ListedItemOverview& o : *listed)
      if (o.state == model_item::ItemState::kActive) index[unicode_lower(o.title)].push_back(o.id);
    it = cache.emplace(std::string(vault_id.view()), std::move(index)).first;
  }
  auto found = it->second.find(unicode_lower(title));
  if (found == it->second.end()) return Err(E::of(ResolveErrorKind::kNoItem));
  // Lists in the index are created together with their first ID, so an empty one would mean a
  // broken index.
  if (found->second.empty())
    return Err(secret_reference_error_from_message(std::string(kInconsistent)));
  if (found->second.size() > 1) return Err(E::of(ResolveErrorKind::kManyItems));
  return found->second.front();
}

// Keeps the original text beside the parse result, because the answer is keyed by the text as the
// caller wrote it, including texts that do not parse.
struct Parsed {
  std::string text;
  Result<SecretReference, SecretReferenceSyntaxError> ref;
};

// The references of one vault, in input order. The pointers refer to entries of the parsed list.
struct Group {
  SharedString vault_id;
  std::vector<const SecretReference*> refs;
};

// A fetched item waiting for its field step, with the reference that asked for it and the vault it
// came from.
struct Kept {
  const SecretReference* ref;
  ModelItem item;
  SharedString vault_id;
};

}  // namespace

Result<ResolveAllAnswer, SecretReferenceResolveError> resolve_secret_references_all(
    ItemSource& source, std::span<const std::string> texts, Clock clock) {
  // Parse; equal texts collapse into one entry.
  std::vector<Parsed> parsed;
  KeyedMap<std::size_t> seen_texts;
  for (const std::string& text : texts) {
    // The map stores the index the entry is about to get. A text already present fails to insert
    // and is skipped, so the answer has one entry for it.
    if (!seen_texts.emplace(text, parsed.size()).second) continue;
    parsed.push_back(Parsed{text, SecretReference::parse(text)});
  }

  // The vaults, once, whatever the references are.
  auto vaults = source.list_vaults();
  if (!vaults)
    return Err(secret_reference_error_into_sdk(vaults.error(), "unable to retrieve vaults"));
  KeyedMap<std::vector<SharedString>> by_name;
  for (const item_api::ItemApiVault& v : *vaults)
    if (v.attributes && v.attributes->name)
      by_name[unicode_lower(*v.attributes->name)].push_back(v.id);

  // Outcomes by key_of, one map per stage. A reference that fails at one stage is left out of the
  // later ones, and the last loop reads these maps to build the answer.
  KeyedMap<E> vault_errors;
  KeyedMap<E> item_errors;
  KeyedMap<E> field_errors;
  KeyedMap<ResolvedSecret> resolved;

  // The vault of every reference; a vault name wins over an identifier.
  std::vector<Group> groups;
  KeyedMap<std::size_t> group_of;
  for (const Parsed& p : parsed) {
    if (!p.ref) continue;
    const SecretReference& ref = *p.ref;
    SharedString vault_id;
    auto named = by_name.find(unicode_lower(ref.vault));
    if (named != by_name.end()) {
      if (named->second.empty())
        return Err(secret_reference_error_from_message(std::string(kInconsistent)));
      // An ambiguous name is final for this reference; it is not tried as an identifier even if it
      // has that form.
      if (named->second.size() > 1) {
        vault_errors.insert_or_assign(key_of(ref), E::of(ResolveErrorKind::kManyVaults));
        continue;
      }
      vault_id = named->second.front();
    } else if (item_conversion::is_valid_object_id(ref.vault)) {
      vault_id = SharedString::copy_of(ref.vault);
    } else {
      vault_errors.insert_or_assign(key_of(ref), E::of(ResolveErrorKind::kNoVault));
      continue;
    }
    // The first reference to a vault opens its group, and later ones join it through the stored
    // index. A reference by name and one by identifier land in the same group if they mean the
    // same vault.
    auto [slot, fresh] = group_of.emplace(std::string(vault_id.view()), groups.size());
    if (fresh) groups.push_back(Group{vault_id, {}});
    groups[slot->second].refs.push_back(&ref);
  }

  // Per vault: item ids, batches of at most 50, then pairing.
  TitleCache titles;
  std::vector<Kept> kept;
  KeyedMap<std::size_t> kept_index;
  auto keep = [&](const SecretReference* ref, ModelItem item, const SharedString& vault_id) {
    // Different texts can parse to the same reference. Only the first is kept, so the field step
    // runs once for that key and both texts share its outcome.
    if (kept_index.emplace(key_of(*ref), kept.size()).second)
      kept.push_back(Kept{ref, std::move(item), vault_id});
  };
  for (const Group& group : groups) {
    std::vector<SharedString> ids;
    // Records which references got an ID, since ids has no gaps. If the second of three has no
    // match, has_id is true, false, true and ids holds two entries, the second of which belongs to
    // the third reference.
    std::vector<bool> has_id;
    has_id.reserve(group.refs.size());
    for (const SecretReference* ref : group.refs) {
      if (item_conversion::is_valid_object_id(ref->item)) {
        ids.push_back(SharedString::copy_of(ref->item));
        has_id.push_back(true);
        continue;
      }
      auto id = find_item_id_by_title_cached(source, group.vault_id, ref->item, titles);
      has_id.push_back(id.has_value());
      if (id)
        ids.push_back(std::move(*id));
      else
        item_errors.insert_or_assign(key_of(*ref), std::move(id.error()));
    }

    std::vector<std::optional<ModelItem>> fetched;
    fetched.reserve(ids.size());
    // With 120 IDs and batches of 50, at takes the values 0, 50 and 100 and the batches hold 50,
    // 50 and 20. Entries are appended in order so that fetched lines up with ids.
    for (std::size_t at = 0; at < ids.size(); at += kItemBatchSize) {
      const std::size_t n = std::min(kItemBatchSize, ids.size() - at);
      auto batch =
          source.get_items(group.vault_id, std::span<const SharedString>(ids).subspan(at, n));
      if (!batch)
        return Err(
            secret_reference_error_into_sdk(batch.error(), "unable to retrieve multiple items"));
      for (auto& entry : *batch) fetched.push_back(std::move(entry));
    }

    // Walks ids and fetched in step, moving on only for references that have an ID. An ID wanted
    // by two references is in ids twice, so each has its own position and an entry can be moved
    // out.
    std::size_t next = 0;
    for (std::size_t i = 0; i < group.refs.size(); ++i) {
      if (!has_id[i]) continue;
      // A batch that returned fewer entries than requested would leave a reference without a
      // partner, so the call ends here instead of reading past the end.
      if (next >= ids.size() || next >= fetched.size())
        return Err(secret_reference_error_from_message(std::string(kInconsistent)));
      const SharedString& id = ids[next];
      std::optional<ModelItem>& entry = fetched[next];
      ++next;
      const SecretReference* ref = group.refs[i];
      if (entry) {
        keep(ref, std::move(*entry), group.vault_id);
        continue;
      }
      // No item under that id: the segment may be a title of identifier form.
      auto by_title = find_item_id_by_title_cached(source, group.vault_id, id.view(), titles);
      if (!by_title) {
        item_errors.insert_or_assign(key_of(*ref), std::move(by_title.error()));
        continue;
      }
      // The title index knew this item a moment ago, so a failure to fetch it ends the whole call,
      // like a failed batch.
      auto item = source.get_item(group.vault_id, *by_title);
      if (!item)
        return Err(secret_reference_error_into_sdk(item.error(), "unable to retrieve item"));
      keep(ref, std::move(*item), group.vault_id);
    }
  }

  // Field steps only once every batch has succeeded.
  for (const Kept& k : kept) {
    auto secret = resolve_secret_reference_step(*k.ref, k.item, k.vault_id, source, clock);
    if (secret)
      resolved.insert_or_assign(key_of(*k.ref),
                                ResolvedSecret{std::move(*secret), k.item.id, k.vault_id});
    else
      field_errors.insert_or_assign(key_of(*k.ref), std::move(secret.error()));
  }

  ResolveAllAnswer answer;
  for (const Parsed& p : parsed) {
    if (!p.ref) {
      answer.insert_or_assign(p.text, ResolveOutcome(Err(E::parse(p.ref.error()))));
      continue;
    }
    const std::string key = key_of(*p.ref);
    // Successes are looked up first. The secret is cloned rather than moved because another text
    // with the same key may need it too.
    if (auto r = resolved.find(key); r != resolved.end()) {
      answer.insert_or_assign(
          p.text, ResolvedSecret{r->second.secret.clone(), r->second.item_id, r->second.vault_id});
      continue;
    }
    const E* error = nullptr;
    // The order follows the stages, so the earliest failure is the one reported. The error is then
    // copied into the answer, again because texts can share a key.
    for (const KeyedMap<E>* errors : {&vault_errors, &item_errors, &field_errors}) {
      if (auto e = errors->find(key); e != errors->end()) {
        error = &e->second;
        break;
      }
    }
    // Each parsed reference should have ended in one of the four maps; a key found in none means
    // the steps above lost it.
    if (!error) return Err(secret_reference_error_from_message(std::string(kInconsistent)));
    answer.insert_or_assign(p.text, ResolveOutcome(Err(*error)));
  }
  return answer;
}

}  // namespace qv::secret_resolution
