/*
 * Maps JWK records, key identifiers and their name vocabularies to and from JSON. The name arrays
 * serve both directions: json_name indexes them by enum value, and the UnitEnum descriptions at
 * the end are built from the same arrays. Key bytes travel as base64url text and are decoded into
 * a SecretBuffer. Jwk has two record descriptions, one taking names only and one that also takes
 * list positions when it reads a buffered value.
 */
#include "qv/crypto/jwk.h"

#include <array>

#include "qv/encoding/encoding.h"

namespace qv::crypto {

namespace {

// Entries are indexed by the enumerator's numeric value, so these arrays must keep the order of
// their enums; moving an entry changes what is read and written.
constexpr std::array<std::string_view, 4> kKtyJson = {"RSA", "oct", "EC", "OKP"};
// The variant names go into error messages and differ from the JSON ones in places: Oct against
// oct, RSAOAEP256 against RSA-OAEP-256.
constexpr std::array<std::string_view, 4> kKtyVariant = {"RSA", "Oct", "EC", "OKP"};
constexpr std::array<std::string_view, 5> kAlgJson = {"RSA-OAEP", "RSA-OAEP-256", "A256GCM",
                                                      "ECDH-ES", "ES256"};
constexpr std::array<std::string_view, 5> kAlgVariant = {"RSAOAEP", "RSAOAEP256", "A256GCM",
                                                         "ECDHES", "ES256"};
constexpr std::array<std::string_view, 2> kCrvJson = {"P-256", "X25519"};
constexpr std::array<std::string_view, 2> kCrvVariant = {"P256", "X25519"};
constexpr std::array<std::string_view, 8> kOpJson = {
    "sign", "verify", "encrypt", "decrypt", "wrapKey", "unwrapKey", "deriveKey", "deriveBits"};
constexpr std::array<std::string_view, 8> kOpVariant = {
    "Sign", "Verify", "Encrypt", "Decrypt", "WrapKey", "UnwrapKey", "DeriveKey", "DeriveBits"};

// Not range-checked: an enum value of N or more would read past the array.
template <std::size_t N, class E>
std::string_view at(const std::array<std::string_view, N>& names, E v) {
  return names[static_cast<std::size_t>(v)];
}

json::Error not_bytes() {
  return json::Error::data("data did not match any variant of untagged enum MaybeOwnedStr");
}

// out is assigned only after a successful decode, and the error is a fixed text that does not
// repeat the input.
json::Status decode_into(std::string_view text, SecretBuffer& out) {
  auto bytes = encoding::base64url_decode_secret(text);
  if (!bytes) return Err(json::Error::data("JwkBadEncoding"));
  out = std::move(*bytes);
  return {};
}

}  // namespace

std::string_view json_name(JwkKeyType v) { return at(kKtyJson, v); }
std::string_view json_name(JwkAlg v) { return at(kAlgJson, v); }
std::string_view json_name(JwkCurve v) { return at(kCrvJson, v); }
std::string_view json_name(JwkKeyOperation v) { return at(kOpJson, v); }
std::string_view variant_name(JwkKeyType v) { return at(kKtyVariant, v); }
std::string_view variant_name(JwkAlg v) { return at(kAlgVariant, v); }
std::string_view variant_name(JwkCurve v) { return at(kCrvVariant, v); }
std::string_view variant_name(JwkKeyOperation v) { return at(kOpVariant, v); }

json::Status KeyBytes::read(json::Value& v, json::Mode, SecretBuffer& out) {
  if (!v.is_string()) return Err(not_bytes());
  return decode_into(v.as_string(), out);
}

json::Status KeyBytes::read(json::Reader& r, SecretBuffer& out) {
  // The value is read whole first: any well-formed value reaches the
  // untagged check, as a buffered read would give it.
  QV_ASSIGN_OR_RETURN(char c, r.peek_value());
  if (c != '"') {
    // Malformed JSON leaves here with its own error; only a well-formed value that is not a string
    // gets the variant message.
    QV_TRY(r.read_value());
    return Err(r.with_position(not_bytes()));
  }
  QV_ASSIGN_OR_RETURN(std::string_view text, r.read_string());
  auto s = decode_into(text, out);
  if (!s) return Err(r.with_position(std::move(s).error()));
  return {};
}

void KeyBytes::write(json::Writer& w, const SecretBuffer& v) {
  std::string text = encoding::base64url_encode_nopad(v.bytes());
  w.string(text);
  // The encoded text reveals the key as much as the bytes do, so the temporary is wiped over its
  // full capacity once the writer has taken it.
  secure_wipe(text.data(), text.capacity());
}

namespace {

// A name of one of the vocabularies, or, read from a buffered value, the
// name's position in its list; text gives names only.
template <class E>
struct NameOrPosition {
  static json::Status read(json::Value& v, json::Mode, E& out) {
    QV_ASSIGN_OR_RETURN(out, json::description_of<E>().read_tag(v, /*allow_index=*/true));
    return {};
  }
  static json::Status read(json::Reader& r, E& out) { return json::Codec<E>::read(r, out); }
  static void write(json::Writer& w, const E& v) { json::Codec<E>::write(w, v); }
};

// The record with `Name<E>` reading the kty, alg and key_ops vocabularies.
template <template <class> class Name>
json::Record<Jwk> jwk_record() {
  using json::Presence;
  using json::WriteAs;
  // Name wraps only kty, alg and key_ops; the other fields read alike in both records. Those three
  // are also the ones left out of the output when absent.
  return json::Record<Jwk>("Jwk")
      .template field<json::OptionalOf<Name<JwkKeyType>>>(
          "kty", &Jwk::kty, {.presence = Presence::kDefault, .write = WriteAs::kOmitIfAbsent})
      .field("kid", &Jwk::kid)
      .template field<json::OptionalOf<Name<JwkAlg>>>(
          "alg", &Jwk::alg, {.presence = Presence::kDefault, .write = WriteAs::kOmitIfAbsent})
      .template field<json::OptionalOf<KeyBytes>>("k", &Jwk::k)
      .field("ext", &Jwk::ext, {.presence = Presence::kDefault})
      .template field<json::OptionalOf<json::ListOf<Name<JwkKeyOperation>>>>(
          "key_ops", &Jwk::key_ops,
          {.presence = Presence::kDefault, .write = WriteAs::kOmitIfAbsent});
}

}  // namespace

// Built on first use and kept until the program ends, so the returned reference stays valid.
const json::Record<Jwk>& Jwk::json() {
  static const auto r = jwk_record<json::Codec>();
  return r;
}

const json::Record<Jwk>& Jwk::json_names_or_positions() {
  static const auto r = jwk_record<NameOrPosition>();
  return r;
}

json::Result<Jwk> read_jwk(std::string_view text) { return json::from_json<Jwk>(text); }

SecretBuffer write_jwk(const Jwk& jwk) {
  // A kid byte can need six characters as a JSON escape, and unpadded base64url needs at most two
  // per key byte. A 36-character kid with a 32-byte key gives 160 + 216 + 64 = 440.
  const std::size_t hint = 160 + jwk.kid.as_str().size() * 6 + (jwk.k ? jwk.k->size() * 2 : 0);
  return write_secret_json(hint, [&](json::Writer& w) { json::write_json(w, jwk); });
}

}  // namespace qv::crypto

namespace qv::json {

// The type is the only thing checked; from_str hands back a Kid, not a result that could carry an
// error.
Status Codec<crypto::Kid>::read(Value& v, Mode, crypto::Kid& out) {
  if (!v.is_string()) return Err(invalid_type(describe(v), "a string"));
  out = crypto::Kid::from_str(v.as_string());
  return {};
}

Status Codec<crypto::Kid>::read(Reader& r, crypto::Kid& out) {
  QV_ASSIGN_OR_RETURN(std::string_view text, r.read_string());
  out = crypto::Kid::from_str(text);
  return {};
}

void Codec<crypto::Kid>::write(Writer& w, const crypto::Kid& v) {
  // The content-encryption key has no text: the output is marked failed
  // instead of stopping the process.
  if (v.kind() == crypto::Kid::Kind::kCek) {
    w.fail();
    // Callers such as Codec<JweB>::write have already written the key, so a value still has to
    // follow it.
    w.null();
    return;
  }
  w.string(v.as_str());
}

// Shares kKtyJson with json_name, so the names written and the names read back stay the same; the
// three descriptions that follow do likewise with their arrays.
const UnitEnum<crypto::JwkKeyType>& Description<crypto::JwkKeyType>::get() {
  static const UnitEnum<crypto::JwkKeyType> e("JwkKeyType", crypto::kKtyJson);
  return e;
}
const UnitEnum<crypto::JwkAlg>& Description<crypto::JwkAlg>::get() {
  static const UnitEnum<crypto::JwkAlg> e("JwkAlg", crypto::kAlgJson);
  return e;
}
const UnitEnum<crypto::JwkCurve>& Description<crypto::JwkCurve>::get() {
  static const UnitEnum<crypto::JwkCurve> e("JwkCurve", crypto::kCrvJson);
  return e;
}
const UnitEnum<crypto::JwkKeyOperation>& Description<crypto::JwkKeyOperation>::get() {
  static const UnitEnum<crypto::JwkKeyOperation> e("JwkKeyOperation", crypto::kOpJson);
  return e;
}

}  // namespace qv::json
