// File: qv/cc_attestation/attestation.h
//
// The checks of an enclave's attestation document: a COSE_Sign1 structure
// (RFC 9052) whose payload is the CBOR attestation document, signed with
// ECDSA P-384 / SHA-384 by a certificate that chains to a given root.
//
//   auto cose = decode_cose_sign1(bytes);                  // InvalidCbor, InvalidCoseSign1
//   auto doc = decode_attestation_doc(*cose);              // MissingPayload, InvalidAttestationDoc
//   QV_TRY(validate_attestation_doc_fields(*doc));         // InvalidAttestationDocContent
//   QV_TRY(verify_attestation_chain(doc->certificate, doc->cabundle, root_der, now));
//   QV_TRY(check_cabundle_root(*doc, root_der));
//   QV_TRY(verify_attestation_signature(*cose, *doc));
//   auto pcrs = extract_pcrs(*doc);                         // PCR0-3 and PCR8
//
// The caller runs them in this order; each reports the first fault it finds.
// The document's keys (CBOR text keys): module_id (text), digest (text, only
// "SHA384"), timestamp (unsigned), pcrs (map of unsigned index to bytes),
// certificate (bytes), cabundle (array of bytes), public_key, user_data and
// nonce (bytes or null, optional). Unknown keys are skipped; a repeated key
// is refused.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qv/cc_attestation/cbor.h"
#include "qv/result.h"

namespace qv::cc_attestation {

using Bytes = std::vector<std::uint8_t>;

enum class DocField { kModuleId, kPcrs, kCertificate, kCaBundle, kPublicKey, kUserData, kNonce };
std::string_view to_text(DocField field);

enum class AttestationErrorKind {
  kInvalidCbor,
  kInvalidCoseSign1,  // detail: the cause
  kMissingPayload,
  kInvalidAttestationDoc,         // detail: the cause
  kInvalidAttestationDocContent,  // field
  kInvalidSignature,
  kUnsupportedKeyType,       // detail: the key type
  kInvalidCertificateChain,  // detail: the verifier's error
  kMismatchedPublicKey,
  kExpired,
};
std::string_view to_text(AttestationErrorKind kind);

// A kind, its value, and where it arose. Text: the kind's name, and for a
// kind with a value "(" value ")": "InvalidAttestationDocContent(Pcrs)".
// No backtrace is captured (the error never leaves the session layer).
class AttestationError {
 public:
  static AttestationError here(AttestationErrorKind kind, std::string detail = {},
                               std::source_location where = std::source_location::current());
  static AttestationError content(DocField field,
                                  std::source_location where = std::source_location::current());
  AttestationErrorKind kind() const noexcept { return kind_; }
  std::optional<DocField> field() const noexcept { return field_; }
  const std::string& detail() const noexcept { return detail_; }
  std::string_view file() const noexcept { return file_; }
  std::uint32_t line() const noexcept { return line_; }
  std::string to_string() const;

 private:
  AttestationErrorKind kind_ = AttestationErrorKind::kInvalidCbor;
  std::optional<DocField> field_;
  std::string detail_;
  std::string_view file_;
  std::uint32_t line_ = 0;
};

struct CoseSign1 {
  Bytes protected_header;  // the serialised header map, as signed
  CborValue unprotected_header;
  std::optional<Bytes> payload;
  Bytes signature;
};

// The bytes a COSE_Sign1 signature covers (Sig_structure, RFC 9052 4.4):
// ["Signature1", protected, external_aad, payload].
Bytes cose_sign1_signature_input(const CoseSign1& cose,
                                 std::span<const std::uint8_t> external_aad = {});

struct AttestationDoc {
  std::string module_id;
  std::string digest;
  std::uint64_t timestamp = 0;
  std::map<std::uint64_t, Bytes> pcrs;
  Bytes certificate;
  std::vector<Bytes> cabundle;
  std::optional<Bytes> public_key;
  std::optional<Bytes> user_data;
  std::optional<Bytes> nonce;
};

using Pcr = std::array<std::uint8_t, 48>;
struct ExtractedPcrs {
  Pcr pcr0, pcr1, pcr2, pcr3, pcr8;
};

Result<CoseSign1, AttestationError> decode_cose_sign1(std::span<const std::uint8_t> bytes);
Result<AttestationDoc, AttestationError> decode_attestation_doc(const CoseSign1& cose);
Status<AttestationError> validate_attestation_doc_fields(const AttestationDoc& doc);
Status<AttestationError> verify_attestation_chain(std::span<const std::uint8_t> certificate,
                                                  const std::vector<Bytes>& cabundle,
                                                  std::span<const std::uint8_t> root,
                                                  std::uint64_t time);
Status<AttestationError> check_cabundle_root(const AttestationDoc& doc,
                                             std::span<const std::uint8_t> root);
Status<AttestationError> verify_attestation_signature(const CoseSign1& cose,
                                                      const AttestationDoc& doc);
Result<ExtractedPcrs, AttestationError> extract_pcrs(const AttestationDoc& doc);

}  // namespace qv::cc_attestation
