// File: qv/platform/code_signing.h
//
// Code signatures of files: a detached CMS signature `<file>.sig` (DER) over
// the file's bytes, checked with OpenSSL against the machine's trust anchors:
// the PEM files roots.pem and crls.pem of `kSystemTrustDirectory`, which
// with every folder above it must belong to the administrator and be
// writable by nobody else (the emulated machine of a test build keeps them
// in the folder trust/ of its state directory instead). Failures carry the
// HRESULTs the trust provider reports on Windows: a missing signature, a file
// changed after signing, an untrusted, expired or revoked chain are each their
// own code (see windows_error.h, namespace hresult).
//
//   auto file = qv::platform::File::open_for_reading(path);  // the locked file
//   auto sig = qv::platform::open_signature(path);           // <path>.sig, read at once
//   auto checked = qv::platform::verify_file_signature(*file, *sig);
//   auto name = qv::platform::certificate_simple_display_name(checked->signer);
//
// A trust file that others could write is ignored, so no state can make a
// signature pass that the administrator's anchors do not vouch for.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/platform/file.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform {

inline constexpr std::string_view kSystemTrustDirectory = "/etc/quorvane/trust";

// An X.509 certificate (shared, immutable).
class Certificate {
 public:
  static Result<Certificate, WindowsError> from_der(const std::vector<std::uint8_t>& der);
  const std::vector<std::uint8_t>& der() const;
  // The serial number, most significant byte first, as encoded.
  std::vector<std::uint8_t> serial_number() const;
  // The issuer name as its DER encoding.
  std::vector<std::uint8_t> issuer_der() const;
  // Opaque to callers; the back end's certificate object.
  const void* native() const { return impl_.get(); }

 private:
  struct Impl;
  explicit Certificate(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
  friend struct CertificateAccess;
};

// The simple display name: the subject's common name, else its
// organisational unit, organisation or e-mail address; nullopt when empty.
std::optional<std::string> certificate_simple_display_name(const Certificate& cert);

struct ParsedSignatures;  // the back end's decoded form

// A signature file opened next to its file. Absent signature: nullopt inside.
struct SignatureFile {
  std::optional<std::vector<std::uint8_t>> der;
  // Decoded once, when first needed; every call below reuses it.
  std::shared_ptr<const ParsedSignatures> parsed;
};
// Reads `<path>.sig` at once, so a later swap of that file changes nothing;
// the bytes held are decoded when a call below first needs them. A file without one may be signed in the machine's catalog
// instead (files the machine's owner installed, which carry no signature file
// beside them).
Result<SignatureFile, WindowsError> open_signature(std::string_view path);

struct VerifiedSignature {
  Certificate signer;               // of the primary signature
  std::size_t secondary_count = 0;  // further signers, each verified too
};

// Verifies every signer of `signature` over the bytes of `file` (from
// offset 0). `online` permits fetching revocation data; this back end checks
// revocation against the state's trust/crls.pem in both modes.
Result<VerifiedSignature, WindowsError> verify_file_signature(const File& file,
                                                              const SignatureFile& signature,
                                                              bool online = true);

// The number of signatures (primary and secondary) in a signature file; 0
// when it is absent or malformed.
std::size_t signature_count(const SignatureFile& signature);
// Verifies signature number `index` (0 = primary) and gives its signer.
Result<Certificate, WindowsError> verify_file_signature_at(const File& file,
                                                           const SignatureFile& signature,
                                                           std::size_t index, bool online = true);

// The certificate of the primary signer, without any verification.
Result<Certificate, WindowsError> signature_signer(const SignatureFile& signature);

// Trust anchors and revocation lists of the emulated machine are set up
// through qv/platform/emulation.h.

}  // namespace qv::platform
