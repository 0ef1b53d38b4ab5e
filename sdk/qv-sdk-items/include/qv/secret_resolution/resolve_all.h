// File: qv/secret_resolution/resolve_all.h
//
// Resolving many secret references together with few account-server
// requests: the vaults are listed once, vault names win over identifiers,
// references are grouped by vault, titles are looked up in one cached item
// listing per vault and items are fetched in batches of at most 50.
//
//   auto answer = qv::secret_resolution::resolve_secret_references_all(source, texts);
//   if (!answer) return to_text(answer.error());  // the whole call failed
//   for (auto& [text, outcome] : *answer)
//     outcome ? use(outcome->secret) : report(to_text(outcome.error()));
//
// Every distinct text gets one outcome; only a failed vault listing, a
// failed batch or single-item request and an inconsistent answer fail the
// whole call.
#pragma once

#include "qv/random/keyed_hash.h"
#include "qv/result.h"
#include "qv/secret.h"
#include "qv/secret_resolution/item_source.h"
#include "qv/secret_resolution/resolve.h"
#include "qv/shared_string.h"

#include <cstddef>
#include <span>
#include <string>

namespace qv::secret_resolution {

// The most item ids sent in one batch request.
inline constexpr std::size_t kItemBatchSize = 50;

struct ResolvedSecret {
  SecretString secret;
  SharedString item_id;
  SharedString vault_id;
};
using ResolveOutcome = Result<ResolvedSecret, SecretReferenceResolveError>;

// Keyed by the reference text as given.
using ResolveAllAnswer = random::KeyedMap<ResolveOutcome>;

Result<ResolveAllAnswer, SecretReferenceResolveError> resolve_secret_references_all(
    ItemSource& source, std::span<const std::string> texts, Clock clock = system_clock_secs);

}  // namespace qv::secret_resolution
