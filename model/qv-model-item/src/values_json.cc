// Value records held in fields and documents: document attributes, key
// records, SSH key attributes, addresses, formatted text and expiry alerts.
#include <array>
#include <limits>
#include <utility>

#include "json_log.h"
#include "qv/encoding/encoding.h"
#include "qv/model_item/documents.h"

namespace qv::model_item {

using json::Value;

namespace {

// Algorithm names accepted in a stored key record; a record with any other is dropped by
// read_key_record.
constexpr std::array<std::string_view, 5> kJwkAlgs = {"RSA-OAEP", "RSA-OAEP-256", "A256GCM",
                                                      "ECDH-ES", "ES256"};
constexpr std::size_t kAes256KeyBytes = 32;

// Indexed by ExpiryDiscreteValue: discrete_of casts an index to the enum and write_expiry_alert
// casts back, so the order here must match the enumerators.
constexpr std::array<std::string_view, 5> kDiscreteNames = {"oneDay", "oneWeek", "twoWeeks",
                                                            "twoMonths", "nineMonths"};

// Intermediate result shared by the encryption and signing readers. The algorithm stays here so
// that read_encryption_key can test it; neither resulting key is given it.
struct KeyRecord {
  std::string alg;
  crypto::Kid kid;
  SecretBytes key;
};

// The JSON Web Key record under `key`: its algorithm, id and key bytes.
std::optional<KeyRecord> read_key_record(const Value& obj, std::string_view key) {
  const Value* record = get(obj, key);
  // A missing record is normal and returns silently; a record with a bad part is logged below, by
  // member name and never by its value.
  if (record == nullptr || !record->is_object()) return std::nullopt;
  std::optional<std::string_view> alg = text_view_of(*record, "alg");
  bool known_alg = false;
  // The test on alg comes before the dereference, so a record without an algorithm counts as
  // unknown instead of reading an empty optional.
  for (std::string_view name : kJwkAlgs) known_alg = known_alg || (alg && *alg == name);
  if (!known_alg) {
    QV_ITEM_LOG(kWarn, 1709, "invalid alg value for json key: {}", key);
    return std::nullopt;
  }
  std::optional<std::string_view> kid = text_view_of(*record, "kid");
  if (!kid) {
    QV_ITEM_LOG(kWarn, 1714, "invalid kid value for json key: {}", key);
    return std::nullopt;
  }
  std::optional<std::string_view> k = text_view_of(*record, "k");
  std::optional<Bytes> bytes = k ? decode_bytes(*k) : std::nullopt;
  if (!bytes) {
    QV_ITEM_LOG(kWarn, 1719, "invalid key value for json key: {}", key);
    return std::nullopt;
  }
  KeyRecord out{std::string(*alg), crypto::Kid::from_str(*kid), SecretBytes(*bytes)};
  // Clears the decoded key from the temporary buffer before it is released. It has to follow the
  // construction of the record, which reads these bytes.
  secure_wipe(bytes->data(), bytes->size());
  return out;
}

// The export of a symmetric key: kty, kid, alg, k, ext, key_ops.
Value key_jwk(const crypto::Kid& kid, std::span<const std::uint8_t> key) {
  // Append order is the order of the members in the written text, so moving a line changes the
  // output bytes.
  Value jwk = Value::object();
  jwk.append("kty", Value::string("oct"));
  jwk.append("kid", Value::string(kid.as_str()));
  jwk.append("alg", Value::string("A256GCM"));
  jwk.append("k", Value::string(encoding::base64url_encode_nopad(key)));
  jwk.append("ext", Value::boolean(true));
  Value ops = Value::array();
  ops.push_back(Value::string("encrypt"));
  ops.push_back(Value::string("decrypt"));
  jwk.append("key_ops", std::move(ops));
  return jwk;
}

std::uint64_t u64_or_zero(const Value& obj, std::string_view key) {
  const Value* v = get(obj, key);
  // Absent, negative and non-numeric members all read as 0, so callers can't tell them from a
  // stored zero.
  return v != nullptr && v->is_u64() ? v->as_u64() : 0;
}

// Accepts three spellings of the same choice: a name, an index, or an object whose single member
// is that name with a null value. "oneWeek", 1 and {"oneWeek": null} all give the value at index
// 1.
std::optional<ExpiryDiscreteValue> discrete_of(const Value& d) {
  std::string_view name;
  if (d.is_string()) {
    name = d.as_string();
  } else if (d.is_u64()) {
    // The bound check precedes the cast, so 5 or more is reported as unrecognised and never
    // becomes an out-of-range enum value that would later index the name table.
    if (d.as_u64() < kDiscreteNames.size()) return static_cast<ExpiryDiscreteValue>(d.as_u64());
    return std::nullopt;
  } else if (d.is_object() && d.size() == 1 && d.members()[0].value.is_null()) {
    name = d.members()[0].key();
  } else {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < kDiscreteNames.size(); ++i) {
    if (kDiscreteNames[i] == name) return static_cast<ExpiryDiscreteValue>(i);
  }
  return std::nullopt;
}

}  // namespace

// --- Keys ------------------------------------------------------------------------------

std::optional<EncryptionKey> read_encryption_key(const Value& obj) {
  // A well-formed record may still give no key here: one marked "RSA-OAEP", or an A256GCM one with
  // 16 key bytes, is turned down without a log line.
  std::optional<KeyRecord> record = read_key_record(obj, "encryptionKey");
  // Only an AES-256-GCM key makes a file key.
  if (!record || record->alg != "A256GCM" || record->key.size() != kAes256KeyBytes)
    return std::nullopt;
  return EncryptionKey{std::move(record->kid), std::move(record->key)};
}

void write_encryption_key(Value& obj, const std::optional<EncryptionKey>& key) {
  // No key means the member is removed, not written as null, so a stale key doesn't survive when
  // an existing document is updated in place.
  if (!key) {
    remove(obj, "encryptionKey");
    return;
  }
  set(obj, "encryptionKey", key_jwk(key->kid, key->key.bytes()));
}

std::optional<SigningKey> read_signing_key(const Value& obj) {
  std::optional<KeyRecord> record = read_key_record(obj, "signingKey");
  // Unlike the encryption key, any listed algorithm and any key length is accepted.
  if (!record) return std::nullopt;
  return SigningKey{std::move(record->kid), std::move(record->key)};
}

void write_signing_key(Value& obj, const std::optional<SigningKey>& key) {
  if (!key) {
    remove(obj, "signingKey");
    return;
  }
  set(obj, "signingKey", key_jwk(key->kid, key->key.bytes()));
}

// --- Document attributes -------------------------------------------------------------------

std::optional<DocumentAttributes> read_document_attributes(const Value& obj) {
  DocumentAttributes out;
  out.file_name = text_or_empty(obj, "fileName");
  // Absent and empty ids stay distinct: an absent one leaves document_id unset and the writer
  // removes the member, while an empty one sets an empty string and the member is kept.
  if (std::optional<std::string_view> id = text_view_of(obj, "documentId"))
    out.document_id = id->empty() ? SharedString() : shared_str_from_str(*id);
  out.unencrypted_size = u64_or_zero(obj, "unencryptedSize");
  out.encrypted_size = u64_or_zero(obj, "encryptedSize");
  if (std::optional<std::string_view> hash = text_view_of(obj, "integrityHash"))
    out.integrity_hash = decode_bytes(*hash);
  std::optional<std::string_view> nonce_text = text_view_of(obj, "nonce");
  std::optional<Bytes> nonce = nonce_text ? decode_bytes(*nonce_text) : std::nullopt;
  // The nonce is the one required part: if it is missing, can't be decoded, or isn't 12 or 16
  // bytes long, the whole record is refused. The other parts fall back to empty, zero or unset.
  if (!nonce || (nonce->size() != 12 && nonce->size() != 16)) return std::nullopt;
  out.nonce = std::move(*nonce);
  out.signing_key = read_signing_key(obj);
  out.encryption_key = read_encryption_key(obj);
  return out;
}

void write_document_attributes(Value& obj, const DocumentAttributes& a) {
  set_text(obj, "fileName", a.file_name);
  // Optional parts are removed when unset because obj may be an existing document that still holds
  // earlier values.
  if (a.document_id) {
    set_text(obj, "documentId", a.document_id->view());
  } else {
    remove(obj, "documentId");
  }
  set_u64(obj, "unencryptedSize", a.unencrypted_size);
  set_u64(obj, "encryptedSize", a.encrypted_size);
  if (a.integrity_hash) {
    set_bytes(obj, "integrityHash", *a.integrity_hash);
  } else {
    remove(obj, "integrityHash");
  }
  set_bytes(obj, "nonce", a.nonce);
  write_signing_key(obj, a.signing_key);
  write_encryption_key(obj, a.encryption_key);
}

// --- SSH keys, addresses, formatted text -------------------------------------------------------

std::optional<SshKeyFieldAttributes> read_ssh_key_field_attributes(const Value* a) {
  if (a == nullptr || !a->is_object()) return std::nullopt;
  const Value* attributes = get(*a, "sshKeyAttributes");
  if (attributes == nullptr || !attributes->is_object()) return std::nullopt;
  std::optional<std::string_view> private_key = text_view_of(*attributes, "privateKey");
  std::optional<std::string> public_key = text_of(*attributes, "publicKey");
  std::optional<std::string> fingerprint = text_of(*attributes, "fingerprint");
  // All three texts must be present; there is no partly filled SSH key.
  if (!private_key || !public_key || !fingerprint) return std::nullopt;
  const Value* key_type = get(*attributes, "keyType");
  if (key_type == nullptr) return std::nullopt;
  std::optional<std::string_view> t = text_view_of(*key_type, "t");
  std::optional<SshKeyType> type;
  // Comparing the optional directly also covers a missing "t": an empty optional equals neither
  // name and ends in the last branch.
  if (t == "ed25519") {
    type = SshKeyType::ed25519();
  } else if (t == "rsa") {
    const Value* c = get(*key_type, "c");
    // The range is checked before narrowing to 16 bits, so 4096 passes while 70000 is refused
    // instead of wrapping to 4464.
    if (c == nullptr || !c->is_u64() || c->as_u64() > std::numeric_limits<std::uint16_t>::max())
      return std::nullopt;
    type = SshKeyType::rsa(static_cast<std::uint16_t>(c->as_u64()));
  } else {
    return std::nullopt;
  }
  return SshKeyFieldAttributes{SecretText(*private_key), std::move(*public_key),
                               std::move(*fingerprint), *type};
}

AddressValue read_address_value(const Value& v) {
  // The initialisers are positional and all of them are text, so a changed order would still
  // compile but put values in the wrong members.
  return AddressValue{text_or_empty(v, "street"), text_or_empty(v, "city"),
                      text_or_empty(v, "country"), text_or_empty(v, "zip"),
                      text_or_empty(v, "state")};
}

FormattedTextValue read_formatted_text_value(const Value* v) {
  FormattedTextValue out;
  // A missing or malformed value gives a default record, so callers get no signal that nothing was
  // read.
  if (v == nullptr || !v->is_object()) return out;
  out.content = SecretText(text_view_or_empty(*v, "content"));
  out.plain_text_display_value = SecretText(text_view_or_empty(*v, "plainTextDisplayValue"));
  out.html_display_value = SecretText(text_view_or_empty(*v, "htmlDisplayValue"));
  std::uint64_t version = u64_or_zero(*v, "formatVersion");
  // A version beyond 32 bits becomes 0 instead of being truncated; 4294967297 would otherwise turn
  // into 1.
  out.format_version = version <= std::numeric_limits<std::uint32_t>::max()
                           ? static_cast<std::uint32_t>(version)
                           : 0;
  // Any other text, or none, leaves the default of the new record for both the type and the
  // format, with no error.
  if (text_view_of(*v, "contentType") == "lexical")
    out.content_type = FormattedTextContentType::kLexical;
  if (text_view_of(*v, "contentFormat") == "formattedText")
    out.content_format = FormattedTextContentFormat::kFormattedText;
  return out;
}

// --- Expiry alerts ---------------------------------------------------------------------------

std::optional<ExpiryAlertTime> read_expiry_alert(const Value* a) {
  if (a == nullptr || !a->is_object()) return std::nullopt;
  const Value* alert = get(*a, "alertAt");
  if (alert == nullptr) return std::nullopt;
  // Two stored forms exist: a pair of choice and seconds, read as relative, and a bare number,
  // read as plain. An array of another length matches neither and gives nullopt.
  if (alert->is_array() && alert->size() == 2) {
    const Value& d = alert->elements()[0];
    const Value& s = alert->elements()[1];
    if (!s.is_u64()) return std::nullopt;
    ExpiryAlertTime out;
    out.kind = ExpiryAlertTime::Kind::kRelativeDiscrete;
    out.known = discrete_of(d);
    if (out.known) {
      // For a recognised choice the seconds come from the choice and the stored number is dropped,
      // though it must still be an unsigned integer for the pair to be read.
      out.seconds = expiry_discrete_seconds(*out.known);
    } else {
      // An unrecognised choice is kept whole together with its stored seconds, so
      // write_expiry_alert can put back both.
      out.unknown = owned_copy(d);
      out.seconds = s.as_u64();
    }
    return out;
  }
  if (alert->is_u64()) {
    ExpiryAlertTime out;
    out.kind = ExpiryAlertTime::Kind::kPlain;
    out.seconds = alert->as_u64();
    return out;
  }
  return std::nullopt;
}

void write_expiry_alert(Value& a, const std::optional<ExpiryAlertTime>& alert) {
  if (!alert) {
    remove(a, "alertAt");
    return;
  }
  if (alert->kind == ExpiryAlertTime::Kind::kPlain) {
    set_u64(a, "alertAt", alert->seconds);
    return;
  }
  Value pair = Value::array();
  if (alert->known) {
    // A recognised choice is written by name whichever spelling was read: a pair starting with 2
    // comes back starting with "twoWeeks".
    pair.push_back(Value::string(kDiscreteNames[static_cast<std::size_t>(*alert->known)]));
  } else {
    pair.push_back(alert->unknown);
  }
  pair.push_back(Value::u64(alert->seconds));
  set(a, "alertAt", std::move(pair));
}

}  // namespace qv::model_item
