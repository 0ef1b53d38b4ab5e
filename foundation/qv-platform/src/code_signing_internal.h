// Private to the back ends: code signatures as the trust provider reads and
// verifies them, under qv/platform/code_signing.h.
//
//   auto sig = qv::platform::file_code_signature(file);  // read at once
//   auto checked = qv::platform::verify_file_signature(file, *sig);
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/platform/code_signing.h"
#include "qv/platform/file.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform {

// The simple display name as the back end reads it, bytes unchecked.
std::optional<std::string> raw_simple_display_name(const Certificate& cert);

FileSystemKind parse_file_system_kind(std::string_view name);

struct ParsedSignatures;  // the back end's decoded form

// The code signature of a file as it was read. Absent signature: nullopt inside.
struct CodeSignature {
  std::optional<std::vector<std::uint8_t>> der;  // its encoding
  // Decoded once, when first needed; every call below reuses it.
  std::shared_ptr<const ParsedSignatures> parsed;
};
// The code signature of an open file, read at once, so a later change of the
// signature changes nothing held here. A file without one of its own may be
// signed in the machine's catalog instead; absent both, the result holds none.
Result<CodeSignature, WindowsError> file_code_signature(const File& file);

struct VerifiedSignature {
  Certificate signer;               // of the primary signature
  std::size_t secondary_count = 0;  // further signers, each verified too
};

// Verifies every signer of `signature` over the bytes of `file` (from
// offset 0). `online` permits fetching revocation data; the POSIX back end
// checks revocation against the state's trust/crls.pem in both modes.
Result<VerifiedSignature, WindowsError> verify_file_signature(const File& file,
                                                              const CodeSignature& signature,
                                                              bool online = true);

// The number of signatures (primary and secondary) of a code signature; 0
// when it is absent or malformed.
std::size_t signature_count(const CodeSignature& signature);
// Verifies signature number `index` (0 = primary) and gives its signer.
Result<Certificate, WindowsError> verify_file_signature_at(const File& file,
                                                           const CodeSignature& signature,
                                                           std::size_t index, bool online = true);

// The certificate of the primary signer, without any verification.
Result<Certificate, WindowsError> signature_signer(const CodeSignature& signature);

}  // namespace qv::platform
