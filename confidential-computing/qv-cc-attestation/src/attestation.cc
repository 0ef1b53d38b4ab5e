/*
 * Takes a COSE_Sign1 message apart and checks the attestation document inside it, in separate
 * steps that the caller chains. One step splits the message, the next reads its payload into a
 * document, and the others test field sizes, the certificate path, the first bundle entry and the
 * signature before the PCR values are copied out. The steps share no state: what one returns is
 * handed to the next. CoseSign1 has to be kept until the signature step, which needs the header
 * and payload exactly as they arrived. Failures go through two local helpers that record which
 * check raised them.
 */
#include "qv/cc_attestation/attestation.h"

#include <algorithm>
#include <utility>

#include "qv/crypto/internal/primitives.h"
#include "qv/x509/x509.h"

namespace qv::cc_attestation {

using Kind = AttestationErrorKind;

std::string_view to_text(DocField field) {
  switch (field) {
    case DocField::kModuleId:
      return "ModuleId";
    case DocField::kPcrs:
      return "Pcrs";
    case DocField::kCertificate:
      return "Certificate";
    case DocField::kCaBundle:
      return "CaBundle";
    case DocField::kPublicKey:
      return "PublicKey";
    case DocField::kUserData:
      return "UserData";
    case DocField::kNonce:
      return "Nonce";
  }
  // Reached only for a value outside the enumerators. With no default label, compilers can warn
  // when a new enumerator has no case.
  return "";
}

std::string_view to_text(AttestationErrorKind kind) {
  switch (kind) {
    case Kind::kInvalidCbor:
      return "InvalidCbor";
    case Kind::kInvalidCoseSign1:
      return "InvalidCoseSign1";
    case Kind::kMissingPayload:
      return "MissingPayload";
    case Kind::kInvalidAttestationDoc:
      return "InvalidAttestationDoc";
    case Kind::kInvalidAttestationDocContent:
      return "InvalidAttestationDocContent";
    case Kind::kInvalidSignature:
      return "InvalidSignature";
    case Kind::kUnsupportedKeyType:
      return "UnsupportedKeyType";
    case Kind::kInvalidCertificateChain:
      return "InvalidCertificateChain";
    case Kind::kMismatchedPublicKey:
      return "MismatchedPublicKey";
    case Kind::kExpired:
      return "Expired";
  }
  return "";
}

AttestationError AttestationError::here(AttestationErrorKind kind, std::string detail,
                                        std::source_location where) {
  AttestationError e;
  e.kind_ = kind;
  e.detail_ = std::move(detail);
  // Only a view is stored, which works because file_name() points to a string that lives as long
  // as the program, so errors can be copied and returned freely.
  e.file_ = where.file_name();
  e.line_ = where.line();
  return e;
}

AttestationError AttestationError::content(DocField field, std::source_location where) {
  // Passing where on keeps the location of content()'s caller; without it the default argument
  // would record this line.
  AttestationError e = here(Kind::kInvalidAttestationDocContent, {}, where);
  e.field_ = field;
  return e;
}

std::string AttestationError::to_string() const {
  std::string out(to_text(kind_));
  switch (kind_) {
    case Kind::kInvalidCoseSign1:
    case Kind::kInvalidAttestationDoc:
    case Kind::kUnsupportedKeyType:
    case Kind::kInvalidCertificateChain:
      out += "(" + detail_ + ")";
      break;
    case Kind::kInvalidAttestationDocContent:
      // Reads field_ without a test, so an error of this kind has to be made by content(); here()
      // leaves field_ empty.
      out += "(" + std::string(to_text(*field_)) + ")";
      break;
    case Kind::kInvalidCbor:
    case Kind::kMissingPayload:
    case Kind::kInvalidSignature:
    case Kind::kMismatchedPublicKey:
    case Kind::kExpired:
      break;
  }
  return out;
}

namespace {

// The default argument is evaluated where fail() is called, so the recorded line is that of the
// failing check and not of this helper.
tl::unexpected<AttestationError> fail(
    Kind kind, std::string detail = {},
    std::source_location where = std::source_location::current()) {
  return tl::make_unexpected(AttestationError::here(kind, std::move(detail), where));
}
tl::unexpected<AttestationError> fail_content(
    DocField field, std::source_location where = std::source_location::current()) {
  return tl::make_unexpected(AttestationError::content(field, where));
}

}  // namespace

Result<CoseSign1, AttestationError> decode_cose_sign1(std::span<const std::uint8_t> bytes) {
  auto value = decode_cbor(bytes);
  // The decoder's kind and offset are dropped here, since this kind's text shows no detail;
  // decode_attestation_doc keeps them for the payload.
  if (!value) return fail(Kind::kInvalidCbor);
  // Points into the tree owned by value, so value has to stay alive and unmoved while v and items
  // are in use.
  const CborValue* v = &*value;
  // The COSE_Sign1 tag (18) is optional.
  if (v->type() == CborValue::Type::kTag) {
    if (v->number() != 18)
      return fail(Kind::kInvalidCoseSign1, "unexpected tag " + std::to_string(v->number()));
    // A tag value holds exactly one item, its content, so index 0 exists. Only one tag is removed:
    // a tag 18 inside a tag 18 fails the array test below.
    v = &v->items()[0];
  }
  if (v->type() != CborValue::Type::kArray)
    return fail(Kind::kInvalidCoseSign1, "expected an array, found " + std::string(v->type_name()));
  const auto& items = v->items();
  if (items.size() != 4)
    return fail(Kind::kInvalidCoseSign1,
                "expected 4 elements, found " + std::to_string(items.size()));
  CoseSign1 out;
  if (items[0].type() != CborValue::Type::kBytes)
    return fail(Kind::kInvalidCoseSign1, "protected header: expected a byte string");
  // The received bytes are kept instead of a re-encoding. The signature covers them, and the same
  // map can be written in more than one way, for instance with a longer length form.
  out.protected_header = items[0].byte_string();
  // The protected header is empty or a serialised map.
  if (!out.protected_header.empty()) {
    // This string is decoded on its own, so malformed CBOR in it is reported as InvalidCoseSign1
    // and not InvalidCbor. An empty string has to bypass this step, because decode_cbor reports it
    // as truncated.
    auto header = decode_cbor(out.protected_header);
    if (!header || header->type() != CborValue::Type::kMap)
      return fail(Kind::kInvalidCoseSign1, "protected header: expected a map");
  }
  if (items[1].type() != CborValue::Type::kMap)
    return fail(Kind::kInvalidCoseSign1, "unprotected header: expected a map");
  out.unprotected_header = items[1];
  // A null payload is accepted here and leaves payload unset; decode_attestation_doc then answers
  // MissingPayload.
  if (items[2].type() == CborValue::Type::kBytes)
    out.payload = items[2].byte_string();
  else if (!items[2].is_null())
    return fail(Kind::kInvalidCoseSign1, "payload: expected a byte string or null");
  if (items[3].type() != CborValue::Type::kBytes)
    return fail(Kind::kInvalidCoseSign1, "signature: expected a byte string");
  out.signature = items[3].byte_string();
  return out;
}

// Rebuilds the signed bytes from the decoded parts. An unset payload is encoded like an empty one,
// so a caller that cares about the difference has to test cose.payload first.
Bytes cose_sign1_signature_input(const CoseSign1& cose,
                                 std::span<const std::uint8_t> external_aad) {
  Bytes out;
  const Bytes empty;
  const Bytes& payload = cose.payload ? *cose.payload : empty;
  // The 32 extra bytes hold the array head (1), the context text (11) and three string heads of up
  // to 5 bytes: 27 at most for strings below 4 GiB. It is only a reservation; out still grows if
  // needed.
  out.reserve(payload.size() + cose.protected_header.size() + external_aad.size() + 32);
  cbor_append_head(out, 4, 4);
  cbor_append_text(out, "Signature1");
  cbor_append_bytes(out, cose.protected_header);
  cbor_append_bytes(out, external_aad);
  cbor_append_bytes(out, payload);
  return out;
}

// Walks the map once in wire order, so the first offending entry decides the error. Missing fields
// are looked for only after the whole map has been read.
Result<AttestationDoc, AttestationError> decode_attestation_doc(const CoseSign1& cose) {
  if (!cose.payload) return fail(Kind::kMissingPayload);
  auto value = decode_cbor(*cose.payload);
  if (!value) return fail(Kind::kInvalidAttestationDoc, value.error().to_string());
  if (value->type() != CborValue::Type::kMap)
    return fail(Kind::kInvalidAttestationDoc,
                "expected a map, found " + std::string(value->type_name()));

  AttestationDoc doc;
  // One bit for a known key, so that a single integer can tell both repeated and missing keys. A
  // new key needs the next unused power of two.
  enum Seen : unsigned {
    kModule = 1,
    kDigest = 2,
    kTime = 4,
    kPcrMap = 8,
    kCert = 16,
    kBundle = 32,
    kPub = 64,
    kUser = 128,
    kNonceKey = 256
  };
  unsigned seen = 0;
  // Null leaves out unset, just as an absent key does, yet it counts as seen: a null nonce
  // followed by a second nonce is a duplicate.
  auto bytes_or_null = [](const CborValue& v, std::optional<Bytes>& out) {
    if (v.is_null()) return true;
    if (v.type() != CborValue::Type::kBytes) return false;
    out = v.byte_string();
    return true;
  };
  for (const auto& [key, v] : value->entries()) {
    if (key.type() != CborValue::Type::kText) continue;
    const std::string_view k = key.text_string();
    unsigned bit = 0;
    bool ok = true;
    if (k == "module_id") {
      bit = kModule;
      ok = v.type() == CborValue::Type::kText;
      if (ok) doc.module_id = std::string(v.text_string());
    } else if (k == "digest") {
      bit = kDigest;
      ok = v.type() == CborValue::Type::kText;
      // This returns before the duplicate test, so a second digest with another text is reported
      // as an unknown variant and not as a duplicate.
      if (ok && v.text_string() != "SHA384")
        return fail(
            Kind::kInvalidAttestationDoc,
            "digest: unknown variant `" + std::string(v.text_string()) + "`, expected `SHA384`");
      if (ok) doc.digest = "SHA384";
    } else if (k == "timestamp") {
      bit = kTime;
      ok = v.type() == CborValue::Type::kUnsigned;
      if (ok) doc.timestamp = v.number();
    } else if (k == "pcrs") {
      bit = kPcrMap;
      ok = v.type() == CborValue::Type::kMap;
      for (std::size_t i = 0; ok && i < v.entries().size(); ++i) {
        const auto& [index, pcr] = v.entries()[i];
        // emplace() yields false for an index already in the map, so a repeated PCR index is
        // refused too, with the text for an invalid type of `pcrs`.
        ok = index.type() == CborValue::Type::kUnsigned && pcr.type() == CborValue::Type::kBytes &&
             doc.pcrs.emplace(index.number(), pcr.byte_string()).second;
      }
    } else if (k == "certificate") {
      bit = kCert;
      ok = v.type() == CborValue::Type::kBytes;
      if (ok) doc.certificate = v.byte_string();
    } else if (k == "cabundle") {
      bit = kBundle;
      ok = v.type() == CborValue::Type::kArray;
      for (std::size_t i = 0; ok && i < v.items().size(); ++i) {
        ok = v.items()[i].type() == CborValue::Type::kBytes;
        // Wire order is kept, which check_cabundle_root depends on when it looks at entry 0.
        if (ok) doc.cabundle.push_back(v.items()[i].byte_string());
      }
    } else if (k == "public_key") {
      bit = kPub;
      ok = bytes_or_null(v, doc.public_key);
    } else if (k == "user_data") {
      bit = kUser;
      ok = bytes_or_null(v, doc.user_data);
    } else if (k == "nonce") {
      bit = kNonceKey;
      ok = bytes_or_null(v, doc.nonce);
    } else {
      // Skips the duplicate test as well, so an unknown key may appear more than once.
      continue;
    }
    // Tested before the type, so a repeated key of the wrong type is called a duplicate. The
    // second value may already be in doc by now, but doc is discarded on this return.
    if (seen & bit)
      return fail(Kind::kInvalidAttestationDoc, "duplicate field `" + std::string(k) + "`");
    seen |= bit;
    if (!ok)
      return fail(Kind::kInvalidAttestationDoc, "invalid type for field `" + std::string(k) + "`");
  }
  // The order of this table decides which absent field is named: a map with only module_id gives
  // `digest`. The three optional keys are left out on purpose of the test below.
  const std::pair<unsigned, const char*> required[] = {
      {kModule, "module_id"}, {kDigest, "digest"},    {kTime, "timestamp"},
      {kPcrMap, "pcrs"},      {kCert, "certificate"}, {kBundle, "cabundle"}};
  for (const auto& [bit, name] : required)
    if (!(seen & bit))
      return fail(Kind::kInvalidAttestationDoc, std::string("missing field `") + name + "`");
  return doc;
}

// Applies the size limits that decoding leaves open. Upper limits are inclusive: a certificate of
// 1024 bytes passes and one of 1025 fails.
Status<AttestationError> validate_attestation_doc_fields(const AttestationDoc& doc) {
  if (doc.module_id.empty()) return fail_content(DocField::kModuleId);
  if (doc.pcrs.empty() || doc.pcrs.size() > 32) return fail_content(DocField::kPcrs);
  for (const auto& [index, value] : doc.pcrs)
    if (index > 31) return fail_content(DocField::kPcrs);
  for (const auto& [index, value] : doc.pcrs)
    if (value.size() != 48) return fail_content(DocField::kPcrs);
  if (doc.certificate.empty() || doc.certificate.size() > 1024)
    return fail_content(DocField::kCertificate);
  if (doc.cabundle.empty()) return fail_content(DocField::kCaBundle);
  for (const Bytes& c : doc.cabundle)
    if (c.empty() || c.size() > 1024) return fail_content(DocField::kCaBundle);
  // The three optional fields have no lower limit, so a present but empty value passes.
  if (doc.public_key && doc.public_key->size() > 1024) return fail_content(DocField::kPublicKey);
  if (doc.user_data && doc.user_data->size() > 512) return fail_content(DocField::kUserData);
  if (doc.nonce && doc.nonce->size() > 512) return fail_content(DocField::kNonce);
  return {};
}

// The anchor is the root argument, never an entry of cabundle; the bundle only supplies candidates
// for the path. An entry that does not parse fails the call, even if the path would not need it.
Status<AttestationError> verify_attestation_chain(std::span<const std::uint8_t> certificate,
                                                  const std::vector<Bytes>& cabundle,
                                                  std::span<const std::uint8_t> root,
                                                  std::uint64_t time) {
  auto leaf = x509::Certificate::from_der(certificate);
  if (!leaf) return fail(Kind::kInvalidCertificateChain, leaf.error().text);
  auto anchor = x509::Certificate::from_der(root);
  if (!anchor) return fail(Kind::kInvalidCertificateChain, anchor.error().text);
  std::vector<x509::Certificate> intermediates;
  for (const Bytes& der : cabundle) {
    auto c = x509::Certificate::from_der(der);
    if (!c) return fail(Kind::kInvalidCertificateChain, c.error().text);
    intermediates.push_back(std::move(*c));
  }
  auto ok = x509::verify_path(*leaf, intermediates, *anchor, time, x509::KeyPurpose::kServerAuth);
  if (!ok) return fail(Kind::kInvalidCertificateChain, ok.error().text);
  return {};
}

Status<AttestationError> check_cabundle_root(const AttestationDoc& doc,
                                             std::span<const std::uint8_t> root) {
  // The emptiness test has to come first because entry 0 is read next. std::equal with both ends
  // also compares lengths, so a mere prefix of the root does not match.
  if (doc.cabundle.empty() ||
      !std::equal(doc.cabundle[0].begin(), doc.cabundle[0].end(), root.begin(), root.end()))
    return fail_content(DocField::kCaBundle);
  return {};
}

// The key comes from the document's own certificate, so success shows only that the two belong
// together. It is verify_attestation_chain that ties the certificate to the root.
Status<AttestationError> verify_attestation_signature(const CoseSign1& cose,
                                                      const AttestationDoc& doc) {
  auto cert = x509::Certificate::from_der(doc.certificate);
  if (!cert) return fail_content(DocField::kCertificate);
  // The key type is tested before the curve, since a curve has meaning only for an EC key. RSA
  // ends here, while P-256 ends at the next test.
  if (cert->public_key_type() != "EC")
    return fail(Kind::kUnsupportedKeyType, cert->public_key_type());
  if (cert->ec_curve() != "secp384r1") return fail_content(DocField::kPublicKey);
  const Bytes input = cose_sign1_signature_input(cose);
  // The signature is passed as COSE carries it, with r and s side by side and no DER wrapping.
  if (!crypto::internal::ecdsa_verify_fixed(cert->public_key(), crypto::internal::Hash::kSha384,
                                            input, cose.signature))
    return fail(Kind::kInvalidSignature);
  return {};
}

Result<ExtractedPcrs, AttestationError> extract_pcrs(const AttestationDoc& doc) {
  ExtractedPcrs out;
  // Pairs an index with its slot in out. The pointers stay valid because out does not move until
  // the loop is done.
  const std::pair<std::uint64_t, Pcr*> wanted[] = {
      {0, &out.pcr0}, {1, &out.pcr1}, {2, &out.pcr2}, {3, &out.pcr3}, {8, &out.pcr8}};
  for (const auto& [index, slot] : wanted) {
    auto it = doc.pcrs.find(index);
    // validate_attestation_doc_fields does not ask for particular indices, so an absent PCR is
    // noticed here. The length test keeps the copy within the 48-byte slot even if validation was
    // not run.
    if (it == doc.pcrs.end() || it->second.size() != 48) return fail_content(DocField::kPcrs);
    std::copy(it->second.begin(), it->second.end(), slot->begin());
  }
  return out;
}

}  // namespace qv::cc_attestation
