/*
 * Decides whether a share recipient is acceptable and gathers the ids of the files a share refers
 * to. A recipient is trimmed and lower-cased, tried as an e-mail address and then as a domain, and
 * returned in that normalised form. Two compiled patterns are shared by all calls, while each
 * match allocates its own working data. The file check walks the item and stops at the first file
 * that cannot be shared.
 */
#include "qv/item_share_validation/share_validation.h"

#include "qv/internal_error.h"
#include "qv/text.h"

// Must be defined before pcre2.h is included; it maps the generic pcre2_ names to the library's
// 8-bit functions, which take UTF-8.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <memory>
#include <string>

namespace qv::item_share_validation {
namespace {

constexpr std::string_view kEmailPattern =
    R"(^[\w'+-]([\w'+.-]*[\w'+-])?@\w([\w.-]*\w)?\.[A-Za-z]{2,20}$)";
constexpr std::string_view kDomainPattern = R"((?i)^([\da-z]([\da-z-]*[\da-z])?\.)+[\da-z]{2,}$)";

// The patterns' \w is the Unicode word class: alphabetic characters, marks,
// decimal digits, connector punctuation and the join controls. PCRE2's own \w
// under UCP is narrower (letters, every number, the underscore: no marks, and
// superscript digits wrongly in), so each \w is written out as that class.
constexpr std::string_view kWordClass = R"(\p{Alphabetic}\p{M}\p{Nd}\p{Pc}\x{200C}\x{200D})";

// Inside brackets the class content is inserted bare, outside it gets brackets of its own: "[\w-]"
// becomes "[...-]" and "@\w" becomes "@[...]". Other escapes are copied as a pair, so an escaped
// bracket does not change `in_class`.
std::string with_unicode_word_class(std::string_view pattern) {
  std::string out;
  bool in_class = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == 'w') {
        out += in_class ? std::string(kWordClass) : "[" + std::string(kWordClass) + "]";
      } else {
        out += pattern.substr(i, 2);
      }
      ++i;
      continue;
    }
    if (c == '[') in_class = true;
    if (c == ']') in_class = false;
    out += c;
  }
  return out;
}

// A compiled pattern shared by every thread; matching allocates its own data.
class Pattern {
 public:
  explicit Pattern(std::string_view source) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(),
                          PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
    // The patterns are fixed and known to compile.
    if (code_ == nullptr) internal_error("share recipient pattern does not compile");
  }
  // Copying is ruled out because two objects would free the same compiled code.
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;
  ~Pattern() { pcre2_code_free(code_); }

  // Invalid UTF-8 is no match.
  bool matches(std::string_view text) const {
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(code_, nullptr), &pcre2_match_data_free);
    if (!data) return false;
    const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                               data.get(), nullptr);
    // PCRE2 reports no match and its errors, bad UTF-8 among them, as negative numbers.
    return rc >= 0;
  }

 private:
  pcre2_code* code_ = nullptr;
};

// Built on first use; function-local statics are initialised once even under
// concurrent first calls.
const Pattern& email_pattern() {
  static const Pattern p(with_unicode_word_class(kEmailPattern));
  return p;
}
const Pattern& domain_pattern() {
  // This pattern contains no \w, so it needs no rewriting.
  static const Pattern p(kDomainPattern);
  return p;
}

bool allows(std::span<const AllowedRecipientType> allowed, AllowedRecipientType kind) {
  return std::find(allowed.begin(), allowed.end(), kind) != allowed.end();
}

}  // namespace

std::optional<ValidRecipient> validate_share_recipient(
    std::string recipient, std::span<const AllowedRecipientType> allowed) {
  std::string t = unicode_lower(trim_unicode_white_space(recipient));
  const bool domain_allowed = allows(allowed, AllowedRecipientType::Domain);
  // The prefix is removed only where domains are allowed: "*@example.com" becomes "example.com".
  // With e-mail alone it stays and fails, as the part before "@" can be neither empty nor "*".
  if (domain_allowed) {
    if (t.starts_with("*@")) {
      t.erase(0, 2);
    } else if (t.starts_with("@")) {
      t.erase(0, 1);
    }
  }
  const auto at = t.find('@');
  const bool one_at = at != std::string::npos && t.find('@', at + 1) == std::string::npos;
  if (t.size() >= 6 && t.size() <= 255 && one_at && allows(allowed, AllowedRecipientType::Email) &&
      email_pattern().matches(trim_unicode_white_space(t)) &&
      domain_pattern().matches(std::string_view(t).substr(at + 1))) {
    return ValidRecipient{ValidRecipient::Kind::Email, std::move(t)};
  }
  if (domain_allowed && domain_pattern().matches(t)) {
    return ValidRecipient{ValidRecipient::Kind::Domain, std::move(t)};
  }
  return std::nullopt;
}

std::string_view to_text(ShareFileError error) {
  switch (error) {
    case ShareFileError::MissingDocumentId:
      return "MissingDocumentId";
    case ShareFileError::MissingSigningKey:
      return "MissingSigningKey";
    case ShareFileError::FileTooLarge:
      return "FileTooLarge";
  }
  return "FileTooLarge";
}

Result<std::vector<SharedString>, ShareFileError> collect_share_file_uuids(
    const model_item::ModelItem& item, std::uint64_t size_limit) {
  std::vector<SharedString> ids;
  auto take = [&](const model_item::DocumentAttributes& file) -> Status<ShareFileError> {
    // The order of these checks decides which error a file with several faults reports. A size
    // equal to the limit passes.
    if (!file.document_id) return Err(ShareFileError::MissingDocumentId);
    if (!file.signing_key) return Err(ShareFileError::MissingSigningKey);
    if (file.encrypted_size > size_limit) return Err(ShareFileError::FileTooLarge);
    ids.push_back(*file.document_id);
    return {};
  };
  // Needs the item with its signing keys still in place; on a share copy, whose file records have
  // lost them, a file with an id fails with MissingSigningKey.
  if (item.details.document_attributes) QV_TRY(take(*item.details.document_attributes));
  for (const auto& section : item.details.sections) {
    for (const auto& field : section.fields) {
      if (field.value.kind == model_item::FieldKind::kFile && field.value.file)
        QV_TRY(take(*field.value.file));
    }
  }
  return ids;
}

}  // namespace qv::item_share_validation
