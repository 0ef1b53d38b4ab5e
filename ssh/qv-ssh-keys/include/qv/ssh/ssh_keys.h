// File: qv/ssh/ssh_keys.h
//
// SSH private keys as items store them: read from PEM text (PKCS#8, PKCS#1 or
// OpenSSH), with the public key's one-line OpenSSH text, its fingerprint and
// the key written back as unencrypted OpenSSH private-key text.
//
//   auto key = qv::ssh::ssh_private_key_parse_pem(field_text, std::nullopt);
//   if (!key) return fail(qv::ssh::to_text(key.error()));
//   auto pub = qv::ssh::ssh_public_key_of_private(*key);
//   show(qv::ssh::ssh_public_key_to_openssh_text(pub),   // "ssh-ed25519 AAAA..."
//        qv::ssh::ssh_public_key_fingerprint(pub));      // "SHA256:..."
//
// RSA keys of any size and Ed25519 keys are read; encrypted keys and
// passphrases are refused. Private material lives only in wiping buffers.
// Values are immutable once made and may be shared between threads.
#pragma once

#include "qv/result.h"
#include "qv/secret.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::ssh {

enum class SshKeyErrorKind {
  kNotAKey,                // no private-key block, or one that does not decode
  kUnsupportedKeyType,     // a key other than RSA or Ed25519
  kEncrypted,              // the key is protected by a passphrase
  kPassphraseUnsupported,  // a passphrase was given
  kMalformedOpenSsh,       // an OpenSSH block whose contents do not hold together
  kCryptoFailure,          // the crypto library failed on a well-formed key
};
std::string_view to_text(SshKeyErrorKind kind);

struct SshKeyType {
  enum class Algorithm : std::uint8_t { kRsa, kEd25519 };
  Algorithm algorithm = Algorithm::kEd25519;
  std::uint32_t bits = 0;  // the RSA modulus size; 0 for Ed25519
  friend bool operator==(const SshKeyType&, const SshKeyType&) = default;
};

struct SshPublicKey {
  SshKeyType type;
  std::vector<std::uint8_t> blob;  // the SSH wire form
};

class SshPrivateKey {
 public:
  const SshKeyType& type() const noexcept { return type_; }

 private:
  friend struct KeyBuilder;
  friend SshPublicKey ssh_public_key_of_private(const SshPrivateKey&);
  friend Result<SecretString, SshKeyErrorKind> ssh_private_key_to_openssh_text(
      const SshPrivateKey&, std::optional<std::string_view>, bool, std::uint32_t);

  SshKeyType type_;
  std::vector<std::uint8_t> public_blob_;
  // The key's part of an OpenSSH private section: its type name and fields.
  SecretBuffer private_fields_;
};

Result<SshPrivateKey, SshKeyErrorKind> ssh_private_key_parse_pem(
    std::string_view text, std::optional<std::string_view> passphrase);

SshPublicKey ssh_public_key_of_private(const SshPrivateKey& key);

// "ssh-rsa AAAA..." or "ssh-ed25519 AAAA...", without a comment.
std::string ssh_public_key_to_openssh_text(const SshPublicKey& key);

// "SHA256:" and the unpadded base64 of the SHA-256 of the wire form.
std::string ssh_public_key_fingerprint(const SshPublicKey& key);

// The armoured "OPENSSH PRIVATE KEY" block, unencrypted, with an empty
// comment. Both check integers are `check_int` (big-endian) when
// `has_check_int`, otherwise one random number.
Result<SecretString, SshKeyErrorKind> ssh_private_key_to_openssh_text(
    const SshPrivateKey& key, std::optional<std::string_view> passphrase, bool has_check_int,
    std::uint32_t check_int);

}  // namespace qv::ssh
