// The field step: which of an item's things a field segment names, and the
// text it gives.
#include "qv/field_format/field_format.h"
#include "qv/secret_resolution/resolve.h"
#include "qv/text.h"
#include "qv/time/calendar.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::secret_resolution {

namespace {

using model_item::FieldKind;
using model_item::ModelItem;
using model_item::SectionField;
using secret_reference::ResolveErrorKind;
using E = SecretReferenceResolveError;
using C = FieldCandidate::Kind;

FieldCandidate section_candidate(const SectionField& f) {
  // A file field without a file record stays an ordinary section field, so the file pointer of a
  // kFileField candidate can be followed without a check.
  if (f.value.kind == FieldKind::kFile && f.value.file)
    return FieldCandidate{C::kFileField, &f, nullptr, &*f.value.file};
  return FieldCandidate{C::kSectionField, &f, nullptr, nullptr};
}

// Candidates point into the section's fields, so the item must stay alive and unchanged while the
// list is in use.
void add_section_fields(const model_item::Section& s, std::vector<FieldCandidate>& out) {
  for (const SectionField& f : s.fields) out.push_back(section_candidate(f));
}

// Both keys of a candidate, compared after lower-casing; `field` is lower
// case already.
bool matches(const FieldCandidate& c, const std::string& field) {
  auto is = [&](std::string_view key) { return unicode_lower(key) == field; };
  switch (c.kind) {
    case C::kSectionField:
      return is(c.section_field->title) || is(c.section_field->id);
    case C::kLoginField:
      // A login field can be named by its designation or its id; a missing designation is compared
      // as empty text.
      return is(c.login_field->designation.value_or(std::string())) || is(c.login_field->id);
    case C::kPassword:
      return field == "password";
    case C::kNotes:
      return field == "notes" || field == "notesplain";
    case C::kSshPublicKey:
      return field == "public key" || field == "public_key";
    case C::kSshFingerprint:
      return field == "fingerprint";
    case C::kSshKeyType:
      return field == "key type" || field == "key_type";
    case C::kFileField:
      return is(c.file->file_name) || is(c.section_field->id);
    case C::kDocument:
      return is(c.file->file_name);
  }
  return false;
}

std::optional<SecretString> text_of(std::string_view s) { return SecretString(s); }

// An empty optional means there is no readable value, which select reports as an error. A text
// field that is merely empty still returns a value, the empty string.
std::optional<SecretString> section_field_text(const model_item::SectionFieldValue& v) {
  if (model_item::is_text_kind(v.kind)) return text_of(v.text.view());
  switch (v.kind) {
    case FieldKind::kAddress: {
      if (!v.address) return std::nullopt;
      const model_item::AddressValue& a = *v.address;
      return text_of(field_format::format_address_for_country(a.country, a.street, a.city, a.state,
                                                              a.country, a.zip, ", "));
    }
    case FieldKind::kDate: {
      if (!v.date) return std::nullopt;
      // The stored seconds become a calendar day in local time; if that conversion gives nothing,
      // the field counts as unreadable.
      auto date = time::local_date_from_unix_secs(v.date->seconds);
      if (!date) return std::nullopt;
      return text_of(time::date_text(*date));
    }
    case FieldKind::kMonthYear: {
      if (!v.month_year) return std::nullopt;
      auto year = v.month_year->value.year();
      if (!year) return std::nullopt;
      return text_of(field_format::format_month_year_slash(v.month_year->value.month(), *year));
    }
    case FieldKind::kReference:
      return text_of(v.reference.view());
    case FieldKind::kFile:
      if (!v.file) return std::nullopt;
      return text_of(v.file->file_name);
    case FieldKind::kFormattedText:
      return text_of(v.formatted_text.content.view());
    case FieldKind::kSsoLogin:
    case FieldKind::kManagedApplication:
    case FieldKind::kUnknown:
    default:  // the text kinds, answered above
      return std::nullopt;
  }
}

// Dereferences the password, the notes and the SSH key attributes without checking them. This
// relies on resolve_secret_reference_step adding those candidates only when the data is present.
std::optional<SecretString> candidate_text(const FieldCandidate& c, const ModelItem& item) {
  switch (c.kind) {
    case C::kSectionField:
      return section_field_text(c.section_field->value);
    case C::kLoginField:
      return text_of(c.login_field->value.view());
    case C::kPassword:
      return text_of(item.details.password->view());
    case C::kNotes:
      return text_of(item.details.notes_plain->view());
    case C::kSshPublicKey:
      return text_of(c.section_field->value.ssh_key->public_key);
    case C::kSshFingerprint:
      return text_of(c.section_field->value.ssh_key->fingerprint);
    case C::kSshKeyType:
      return text_of(c.section_field->value.ssh_key->key_type.kind() ==
                             model_item::SshKeyType::Kind::kEd25519
                         ? "ed25519"
                         : "rsa");
    case C::kFileField:
    case C::kDocument:
      break;  // downloaded by the caller
  }
  return std::nullopt;
}

// Exactly one candidate must match: none gives kNoField and a second gives kManyFields, even if
// both hold the same text. A candidate whose title and id both match still counts once.
Result<SecretString, E> select(const std::vector<FieldCandidate>& candidates,
                               const std::string& field, const SecretReference& ref,
                               const ModelItem& item, const SharedString& vault_id,
                               ItemSource& source, Clock clock) {
  const FieldCandidate* chosen = nullptr;
  for (const FieldCandidate& c : candidates) {
    if (!matches(c, field)) continue;
    if (chosen) return Err(E::of(ResolveErrorKind::kManyFields));
    chosen = &c;
  }
  if (!chosen) return Err(E::of(ResolveErrorKind::kNoField));

  // Files are handled before the attribute check and fetched only after the choice is settled, so
  // an ambiguous name costs no download.
  if (chosen->kind == C::kFileField || chosen->kind == C::kDocument) {
    // The attribute does not apply to files.
    auto content = source.download_file(*chosen->file, vault_id, item.id);
    if (!content)
      return Err(secret_reference_error_into_sdk(content.error(), "unable to download file"));
    const std::string_view text(reinterpret_cast<const char*>(content->data()), content->size());
    // The result is text, so content that is not valid UTF-8 is refused instead of being returned
    // as raw bytes.
    if (!is_valid_utf8(text)) return Err(E::of(ResolveErrorKind::kFileNotText));
    return SecretString(text);
  }
  // The clock is read only on this path, once the field is known.
  if (ref.attribute)
    return apply_secret_reference_attribute(*ref.attribute, *chosen, item.id.view(), clock());
  std::optional<SecretString> text = candidate_text(*chosen, item);
  if (!text) return Err(secret_reference_error_from_message("unable to read value from field"));
  return std::move(*text);
}

}  // namespace

// With a section given, only fields of matching sections are searched. Without one there are two
// passes: first the item's own values and untitled sections, then titled sections if the first
// pass found nothing.
Result<SecretString, SecretReferenceResolveError> resolve_secret_reference_step(
    const SecretReference& ref, const ModelItem& item, const SharedString& vault_id,
    ItemSource& source, Clock clock) {
  // The field name is lower-cased once here, as matches expects; titles and ids are lower-cased
  // when compared.
  const std::string field = unicode_lower(ref.field);
  const std::vector<model_item::Section>& sections = item.details.sections;
  std::vector<FieldCandidate> candidates;

  if (ref.section) {
    const std::string wanted = unicode_lower(*ref.section);
    // Separates a section that does not exist, kNoSection, from one that exists but lacks the
    // field, which select reports as kNoField.
    bool any = false;
    for (const model_item::Section& s : sections) {
      if (unicode_lower(s.name) != wanted && unicode_lower(s.title) != wanted) continue;
      any = true;
      // There is no break, so sections that share a title pool their fields. If two of them hold a
      // field called "PIN", the reference is ambiguous and gives kManyFields.
      add_section_fields(s, candidates);
    }
    if (!any) return Err(E::of(ResolveErrorKind::kNoSection));
    return select(candidates, field, ref, item, vault_id, source, clock);
  }

  for (const model_item::LoginField& f : item.details.login_fields)
    candidates.push_back(FieldCandidate{C::kLoginField, nullptr, &f, nullptr});
  // SSH keys are gathered from titled and untitled sections alike, so "public key" works without
  // naming a section. With two keys in the item it matches twice and gives kManyFields.
  for (const model_item::Section& s : sections) {
    for (const SectionField& f : s.fields) {
      if (f.value.kind != FieldKind::kSshKey) continue;
      // Ends the lookup whichever field was asked for, and ensures that the three candidates below
      // have attributes to read.
      if (!f.value.ssh_key) return Err(E::of(ResolveErrorKind::kSshKeyField));
      for (C kind : {C::kSshPublicKey, C::kSshFingerprint, C::kSshKeyType})
        candidates.push_back(FieldCandidate{kind, &f, nullptr, nullptr});
    }
  }
  // Added only when set, so asking for "password" on an item without one can still find a field of
  // that name in a section.
  if (item.details.password) candidates.push_back(FieldCandidate{C::kPassword});
  if (item.details.notes_plain) candidates.push_back(FieldCandidate{C::kNotes});
  if (item.details.document_attributes)
    candidates.push_back(
        FieldCandidate{C::kDocument, nullptr, nullptr, &*item.details.document_attributes});
  for (const model_item::Section& s : sections)
    if (s.title.empty()) add_section_fields(s, candidates);

  auto first = select(candidates, field, ref, item, vault_id, source, clock);
  // Only kNoField leads to the second pass. A match, an ambiguity or a failed read in the first
  // pass is final, so a login field named "code" hides a "code" in a titled section.
  if (first || first.error().kind != ResolveErrorKind::kNoField) return first;

  // The first candidates are dropped because none of them matched; searching them again could not
  // change the answer.
  candidates.clear();
  for (const model_item::Section& s : sections)
    if (!s.title.empty()) add_section_fields(s, candidates);
  return select(candidates, field, ref, item, vault_id, source, clock);
}

}  // namespace qv::secret_resolution
