// File: qv/item_share_validation/share_validation.h
//
// The checks an item share needs before it is created: each recipient is an
// e-mail address or a domain the share policy allows, and every attached file
// can be referenced from the share.
//
//   const AllowedRecipientType allowed[] = {AllowedRecipientType::Email};
//   auto r = validate_share_recipient(" Ann.Lee+x@Example.COM ", allowed);
//   // r->kind == ValidRecipient::Kind::Email, r->text == "ann.lee+x@example.com"
//   auto ids = collect_share_file_uuids(item, policy.max_file_size);
//   if (!ids) return fail("failed to acquire file uuids: " + std::string(to_text(ids.error())));
//
// Both functions may run on any thread; the compiled patterns are built once
// per process and only read afterwards.
#pragma once

#include "qv/model_item/item.h"
#include "qv/result.h"
#include "qv/shared_string.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::item_share_validation {

// The recipient kinds an account's share policy allows.
enum class AllowedRecipientType : std::uint8_t { Email, Domain };

// The share kinds an account's share policy allows.
enum class AllowedType : std::uint8_t { Authenticated, Public };

// The account's share policy as validation and share creation use it:
// durations in seconds, each optional file duration as a presence flag and
// its seconds.
struct SharePolicy {
  std::uint32_t max_expiry = 0;
  std::uint32_t default_expiry = 0;
  std::optional<std::uint32_t> max_views;
  std::vector<AllowedType> allowed_types;
  std::vector<AllowedRecipientType> allowed_recipient_types;
  struct Files {
    bool allowed = false;
    std::uint32_t max_size = 0;
    std::optional<std::vector<AllowedType>> allowed_types;
    std::optional<std::vector<AllowedRecipientType>> allowed_recipient_types;
    bool has_max_expiry = false;
    std::uint32_t max_expiry = 0;
    bool has_default_expiry = false;
    std::uint32_t default_expiry = 0;
    std::optional<std::uint32_t> max_views;
    friend bool operator==(const Files&, const Files&) = default;
  } files;
  friend bool operator==(const SharePolicy&, const SharePolicy&) = default;
};

// A recipient that passed, with its normalised text.
struct ValidRecipient {
  enum class Kind : std::uint8_t { Email, Domain };
  Kind kind = Kind::Email;
  std::string text;
  friend bool operator==(const ValidRecipient&, const ValidRecipient&) = default;
};

// Nothing for a recipient that is neither kind, or whose kind is not allowed.
std::optional<ValidRecipient> validate_share_recipient(
    std::string recipient, std::span<const AllowedRecipientType> allowed);

// The text form of each is its name.
enum class ShareFileError : std::uint8_t { MissingDocumentId, MissingSigningKey, FileTooLarge };
std::string_view to_text(ShareFileError error);

// The document ids of the item's files: its document first, then every file
// field with a file record, in stored order. The first file without an id, a
// signing key, or with an encrypted size above `size_limit` fails the call.
Result<std::vector<SharedString>, ShareFileError> collect_share_file_uuids(
    const model_item::ModelItem& item, std::uint64_t size_limit);

}  // namespace qv::item_share_validation
