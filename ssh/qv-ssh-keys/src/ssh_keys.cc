#include "qv/ssh/ssh_keys.h"

#include "qv/crypto/hash.h"
#include "qv/crypto/pem_private_key.h"
#include "qv/encoding/encoding.h"
#include "qv/random/random.h"
#include "wire.h"

#include <algorithm>
#include <array>

namespace qv::ssh {
namespace {

constexpr std::string_view kRsaName = "ssh-rsa";
constexpr std::string_view kEd25519Name = "ssh-ed25519";
constexpr std::string_view kOpenSshMagic{"openssh-key-v1\0", 15};
constexpr std::string_view kOpenSshLabel = "OPENSSH PRIVATE KEY";
constexpr std::size_t kEd25519KeySize = 32;
// ssh-keygen's line length for the armoured body.
constexpr std::size_t kArmourLine = 70;

using Bytes = std::span<const std::uint8_t>;

bool equal(Bytes a, Bytes b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

std::uint32_t bit_count(Bytes magnitude) {
  while (!magnitude.empty() && magnitude.front() == 0) magnitude = magnitude.subspan(1);
  if (magnitude.empty()) return 0;
  std::uint32_t bits = static_cast<std::uint32_t>(magnitude.size() - 1) * 8;
  for (std::uint8_t top = magnitude.front(); top != 0; top >>= 1) ++bits;
  return bits;
}

}  // namespace

// Builds keys for both readers; the one friend of SshPrivateKey that may
// set its fields.
struct KeyBuilder {
  struct RsaFields {
    Bytes n, e, d, iqmp, p, q;
  };
  static SshPrivateKey rsa(const RsaFields& f) {
    SshPrivateKey key;
    key.type_ = {SshKeyType::Algorithm::kRsa, bit_count(f.n)};
    wire::put_string(key.public_blob_, kRsaName);
    wire::put_mpint(key.public_blob_, f.e);
    wire::put_mpint(key.public_blob_, f.n);
    wire::put_string(key.private_fields_, kRsaName);
    for (Bytes v : {f.n, f.e, f.d, f.iqmp, f.p, f.q}) wire::put_mpint(key.private_fields_, v);
    return key;
  }
  static SshPrivateKey ed25519(Bytes seed, Bytes pub) {
    SshPrivateKey key;
    key.type_ = {SshKeyType::Algorithm::kEd25519, 0};
    wire::put_string(key.public_blob_, kEd25519Name);
    wire::put_string(key.public_blob_, pub);
    wire::put_string(key.private_fields_, kEd25519Name);
    wire::put_string(key.private_fields_, pub);
    SecretBuffer both(seed);
    both.append(pub);
    wire::put_string(key.private_fields_, both.bytes());
    return key;
  }
  static const std::vector<std::uint8_t>& public_blob(const SshPrivateKey& k) {
    return k.public_blob_;
  }
};

namespace {

SshKeyErrorKind error_of(crypto::PemKeyError error) {
  switch (error) {
    case crypto::PemKeyError::kNotAKey:
      return SshKeyErrorKind::kNotAKey;
    case crypto::PemKeyError::kUnsupportedType:
      return SshKeyErrorKind::kUnsupportedKeyType;
    case crypto::PemKeyError::kLibraryFailure:
      return SshKeyErrorKind::kCryptoFailure;
  }
  return SshKeyErrorKind::kCryptoFailure;
}

// The first armoured block of the text: its label and the whole block.
struct PemBlock {
  std::string_view label;
  std::string_view block;  // from "-----BEGIN" to the end of the END line
  std::string_view body;   // between the two lines
};

std::optional<PemBlock> first_block(std::string_view text) {
  constexpr std::string_view kBegin = "-----BEGIN ";
  constexpr std::string_view kDashes = "-----";
  const auto begin = text.find(kBegin);
  if (begin == std::string_view::npos) return std::nullopt;
  const auto label_at = begin + kBegin.size();
  const auto label_end = text.find(kDashes, label_at);
  if (label_end == std::string_view::npos) return std::nullopt;
  const std::string_view label = text.substr(label_at, label_end - label_at);
  const std::string end_line = "-----END " + std::string(label) + "-----";
  const auto body_at = label_end + kDashes.size();
  const auto end = text.find(end_line, body_at);
  if (end == std::string_view::npos) return std::nullopt;
  return PemBlock{label, text.substr(begin, end + end_line.size() - begin),
                  text.substr(body_at, end - body_at)};
}

Result<SshPrivateKey, SshKeyErrorKind> parse_pkcs(std::string_view block) {
  auto key = crypto::read_pem_private_key(block);
  if (!key) return Err(error_of(key.error()));
  if (const auto* rsa = std::get_if<crypto::RsaPrivateNumbers>(&*key)) {
    return KeyBuilder::rsa({rsa->n.bytes(), rsa->e.bytes(), rsa->d.bytes(), rsa->iqmp.bytes(),
                            rsa->p.bytes(), rsa->q.bytes()});
  }
  const auto& ed = std::get<crypto::Ed25519PrivateKey>(*key);
  return KeyBuilder::ed25519(ed.seed.bytes(), ed.public_key);
}

Result<SshPrivateKey, SshKeyErrorKind> parse_openssh(std::string_view body) {
  SecretString compact;
  {
    SecretBuffer chars;
    chars.reserve(body.size());
    for (char c : body) {
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
      chars.push_back(static_cast<std::uint8_t>(c));
    }
    compact = SecretString::from_buffer(std::move(chars));
  }
  auto decoded = encoding::base64_decode_secret(compact.view());
  if (!decoded) return Err(SshKeyErrorKind::kNotAKey);
  wire::Reader outer(decoded->bytes());
  auto magic = outer.bytes(kOpenSshMagic.size());
  if (!magic || !equal(*magic, wire::as_bytes(kOpenSshMagic)))
    return Err(SshKeyErrorKind::kMalformedOpenSsh);
  auto cipher = outer.string();
  auto kdf = outer.string();
  auto kdf_options = outer.string();
  auto count = outer.u32();
  if (!cipher || !kdf || !kdf_options || !count) return Err(SshKeyErrorKind::kMalformedOpenSsh);
  if (!equal(*cipher, wire::as_bytes("none"))) return Err(SshKeyErrorKind::kEncrypted);
  if (!equal(*kdf, wire::as_bytes("none")) || *count != 1)
    return Err(SshKeyErrorKind::kMalformedOpenSsh);
  auto public_blob = outer.string();
  auto private_section = outer.string();
  if (!public_blob || !private_section) return Err(SshKeyErrorKind::kMalformedOpenSsh);

  wire::Reader in(*private_section);
  auto check1 = in.u32();
  auto check2 = in.u32();
  auto type = in.string();
  // Unencrypted, the check integers can only differ in a damaged file.
  if (!check1 || !check2 || *check1 != *check2 || !type)
    return Err(SshKeyErrorKind::kMalformedOpenSsh);

  std::optional<SshPrivateKey> key;
  if (equal(*type, wire::as_bytes(kEd25519Name))) {
    auto pub = in.string();
    auto both = in.string();
    if (!pub || !both || pub->size() != kEd25519KeySize || both->size() != 2 * kEd25519KeySize ||
        !equal(both->subspan(kEd25519KeySize), *pub))
      return Err(SshKeyErrorKind::kMalformedOpenSsh);
    const Bytes seed = both->first(kEd25519KeySize);
    // The stored public half must be the one the seed gives.
    const auto derived = crypto::ed25519_public_key_of_seed(seed);
    if (!derived) return Err(SshKeyErrorKind::kCryptoFailure);
    if (!equal(*derived, *pub)) return Err(SshKeyErrorKind::kMalformedOpenSsh);
    key = KeyBuilder::ed25519(seed, *pub);
  } else if (equal(*type, wire::as_bytes(kRsaName))) {
    auto n = in.positive_mpint();
    auto e = in.positive_mpint();
    auto d = in.positive_mpint();
    auto iqmp = in.positive_mpint();
    auto p = in.positive_mpint();
    auto q = in.positive_mpint();
    if (!n || !e || !d || !iqmp || !p || !q) return Err(SshKeyErrorKind::kMalformedOpenSsh);
    key = KeyBuilder::rsa({*n, *e, *d, *iqmp, *p, *q});
  } else {
    return Err(SshKeyErrorKind::kUnsupportedKeyType);
  }

  auto comment = in.string();
  if (!comment) return Err(SshKeyErrorKind::kMalformedOpenSsh);
  for (std::uint8_t expected = 1; in.remaining() > 0; ++expected) {
    if ((*in.bytes(1))[0] != expected) return Err(SshKeyErrorKind::kMalformedOpenSsh);
  }
  if (!equal(*public_blob, KeyBuilder::public_blob(*key)))
    return Err(SshKeyErrorKind::kMalformedOpenSsh);
  return std::move(*key);
}

// Standard base64 with padding, as OpenSSH writes both its public-key line and
// its private-key armour.
std::string base64_padded(Bytes bytes) {
  std::string out = encoding::base64_encode_nopad(bytes);
  out.append((4 - out.size() % 4) % 4, '=');
  return out;
}

}  // namespace

std::string_view to_text(SshKeyErrorKind kind) {
  switch (kind) {
    case SshKeyErrorKind::kNotAKey:
      return "the text is not a private key";
    case SshKeyErrorKind::kUnsupportedKeyType:
      return "only RSA and Ed25519 keys are supported";
    case SshKeyErrorKind::kEncrypted:
      return "the private key is encrypted";
    case SshKeyErrorKind::kPassphraseUnsupported:
      return "passphrases are not supported";
    case SshKeyErrorKind::kMalformedOpenSsh:
      return "the OpenSSH private key is malformed";
    case SshKeyErrorKind::kCryptoFailure:
      return "the crypto library failed";
  }
  return "unknown SSH key error";
}

Result<SshPrivateKey, SshKeyErrorKind> ssh_private_key_parse_pem(
    std::string_view text, std::optional<std::string_view> passphrase) {
  if (passphrase && !passphrase->empty()) return Err(SshKeyErrorKind::kPassphraseUnsupported);
  auto block = first_block(text);
  if (!block) return Err(SshKeyErrorKind::kNotAKey);
  if (block->label == kOpenSshLabel) return parse_openssh(block->body);
  if (block->label == "ENCRYPTED PRIVATE KEY") return Err(SshKeyErrorKind::kEncrypted);
  if (block->label == "PRIVATE KEY" || block->label == "RSA PRIVATE KEY") {
    if (block->body.find("Proc-Type: 4,ENCRYPTED") != std::string_view::npos)
      return Err(SshKeyErrorKind::kEncrypted);
    return parse_pkcs(block->block);
  }
  if (block->label.ends_with(" PRIVATE KEY")) return Err(SshKeyErrorKind::kUnsupportedKeyType);
  return Err(SshKeyErrorKind::kNotAKey);
}

SshPublicKey ssh_public_key_of_private(const SshPrivateKey& key) {
  return {key.type_, key.public_blob_};
}

std::string ssh_public_key_to_openssh_text(const SshPublicKey& key) {
  const std::string_view name =
      key.type.algorithm == SshKeyType::Algorithm::kRsa ? kRsaName : kEd25519Name;
  return std::string(name) + " " + base64_padded(key.blob);
}

std::string ssh_public_key_fingerprint(const SshPublicKey& key) {
  return "SHA256:" + encoding::base64_encode_nopad(crypto::sha256(key.blob));
}

Result<SecretString, SshKeyErrorKind> ssh_private_key_to_openssh_text(
    const SshPrivateKey& key, std::optional<std::string_view> passphrase, bool has_check_int,
    std::uint32_t check_int) {
  if (passphrase && !passphrase->empty()) return Err(SshKeyErrorKind::kPassphraseUnsupported);
  if (!has_check_int) {
    std::array<std::uint8_t, 4> r{};
    if (!random::random_bytes(r)) return Err(SshKeyErrorKind::kCryptoFailure);
    check_int = (std::uint32_t{r[0]} << 24) | (std::uint32_t{r[1]} << 16) |
                (std::uint32_t{r[2]} << 8) | std::uint32_t{r[3]};
  }
  SecretBuffer section;
  wire::put_u32(section, check_int);
  wire::put_u32(section, check_int);
  section.append(key.private_fields_.bytes());
  wire::put_string(section, std::string_view{});  // comment
  // Unencrypted sections are padded to the cipher block size of "none", 8.
  for (std::uint8_t pad = 1; section.size() % 8 != 0; ++pad) section.push_back(pad);

  SecretBuffer body;
  body.append(kOpenSshMagic);
  wire::put_string(body, std::string_view("none"));
  wire::put_string(body, std::string_view("none"));
  wire::put_string(body, std::string_view{});
  wire::put_u32(body, 1);
  wire::put_string(body, key.public_blob_);
  wire::put_string(body, section.bytes());

  // Encoded straight into a wiping string: this is the private key in clear.
  const SecretString encoded = encoding::base64_encode_padded_secret(body.bytes());
  const std::string_view b64 = encoded.view();

  SecretBuffer out;
  out.reserve(b64.size() + b64.size() / kArmourLine + 80);
  out.append(std::string_view("-----BEGIN OPENSSH PRIVATE KEY-----\n"));
  for (std::size_t at = 0; at < b64.size(); at += kArmourLine) {
    out.append(b64.substr(at, kArmourLine));
    out.push_back('\n');
  }
  out.append(std::string_view("-----END OPENSSH PRIVATE KEY-----\n"));
  return SecretString::from_buffer(std::move(out));
}

}  // namespace qv::ssh
