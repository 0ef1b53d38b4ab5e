// File: qv/secret_resolution/resolve.h
//
// Resolving one secret reference to the text of the field it names: the
// vault by identifier or by name, the item by identifier or by title, the
// field among the item's candidates in up to two passes, then the optional
// attribute (a one-time-password code, or an SSH key as OpenSSH text).
//
//   auto secret = qv::secret_resolution::resolve_secret_reference(source,
//   "qv://Private/Bank/password"); if (!secret) return to_text(secret.error());  // "no vault
//   matched the secret reference query"
//
// Names, titles and field keys are compared after the full Unicode
// lower-case mapping of both sides; nothing is trimmed. All account-server
// work goes through the ItemSource, one call at a time.
#pragma once

#include "qv/model_item/item.h"
#include "qv/result.h"
#include "qv/secret.h"
#include "qv/secret_reference/resolve_error.h"
#include "qv/secret_reference/secret_reference.h"
#include "qv/secret_resolution/item_source.h"
#include "qv/shared_string.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::secret_resolution {

using secret_reference::SecretReference;
using secret_reference::SecretReferenceAttribute;
using secret_reference::SecretReferenceResolveError;

// Whole seconds since 1970-01-01 UTC; the one-time-password step asks it.
using Clock = std::uint64_t (*)();
std::uint64_t system_clock_secs();

// The resolution error of a failed item operation under a context text: rate
// limit, not active, item/vault/file not found and timeout keep their kinds
// (timeout carries the context); every other error is the free-text kind
// "<context>: <error text>".
SecretReferenceResolveError secret_reference_error_into_sdk(const item_api::ItemApiError& e,
                                                            std::string_view context);
// The free-text kind whose text is `text` itself.
SecretReferenceResolveError secret_reference_error_from_message(std::string text);

// One thing of an item that a field segment can name. Pointers refer into
// the item the candidate was made from.
struct FieldCandidate {
  enum class Kind : std::uint8_t {
    kSectionField,
    kLoginField,
    kPassword,
    kNotes,
    kSshPublicKey,
    kSshFingerprint,
    kSshKeyType,
    kFileField,
    kDocument,
  };
  Kind kind = Kind::kSectionField;
  const model_item::SectionField* section_field = nullptr;  // section, file and SSH kinds
  const model_item::LoginField* login_field = nullptr;      // kLoginField
  const model_item::DocumentAttributes* file = nullptr;     // kFileField, kDocument
};

// The attribute applied to a selected candidate that is not a file.
Result<SecretString, SecretReferenceResolveError> apply_secret_reference_attribute(
    SecretReferenceAttribute attribute, const FieldCandidate& candidate, std::string_view item_id,
    std::uint64_t now_secs);

// The field step on an item already fetched from `vault_id`.
Result<SecretString, SecretReferenceResolveError> resolve_secret_reference_step(
    const SecretReference& reference, const model_item::ModelItem& item,
    const SharedString& vault_id, ItemSource& source, Clock clock = system_clock_secs);

// The item that the reference's item segment names in `vault_id`.
Result<model_item::ModelItem, SecretReferenceResolveError> find_item_in_vault(
    ItemSource& source, const SharedString& vault_id, std::string_view item_segment);

// The whole road for one reference text.
//
// Two choices go beyond the plain walk. A vault without attributes or name is
// passed over in the name search; only when no other vault matched is its
// "vault attributes are missing ..." / "vault name is missing ..." error the
// answer. A rate limit or timeout met on the identifier path is the answer
// when the fallback search then finds nothing, instead of "not found".
Result<SecretString, SecretReferenceResolveError> resolve_secret_reference(
    ItemSource& source, std::string_view text, Clock clock = system_clock_secs);

}  // namespace qv::secret_resolution
