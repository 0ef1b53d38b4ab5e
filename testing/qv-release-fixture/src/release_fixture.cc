/*
 * Builds in memory what a release check reads: a self-signed root, a signer certificate it issued,
 * revocation lists and a JSON signature bundle. ReleasePki::make creates the keys and certificates
 * first. make_bundle then signs the statement's digest, puts an entry about it into a five-leaf
 * Merkle tree, signs a checkpoint over the tree's root and joins the parts as text. BundleOptions
 * alter chosen parts and leave the others as they were.
 */
#include "qv/release_fixture/release_fixture.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace qv::release_fixture {

namespace {

using H = std::array<std::uint8_t, 32>;

// Hashes the three spans joined end to end. The empty defaults add nothing, so it serves plain
// digests, prefixed leaves and inner nodes alike.
H sha256(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b = {},
         std::span<const std::uint8_t> c = {}) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  H out{};
  unsigned int n = 0;
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  EVP_DigestUpdate(ctx, a.data(), a.size());
  EVP_DigestUpdate(ctx, b.data(), b.size());
  EVP_DigestUpdate(ctx, c.data(), c.size());
  EVP_DigestFinal_ex(ctx, out.data(), &n);
  EVP_MD_CTX_free(ctx);
  return out;
}

std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string b64(std::span<const std::uint8_t> in) {
  // EVP_EncodeBlock also writes a closing NUL, hence the extra byte that the resize cuts off: 32
  // bytes give 44 characters in a buffer of 45.
  std::string out(4 * ((in.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), in.data(),
                                static_cast<int>(in.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string hex(std::span<const std::uint8_t> in) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : in) {
    out += d[b >> 4];
    out += d[b & 15];
  }
  return out;
}

// RFC 6962 Merkle tree hashes and audit paths.
H mth(const std::vector<H>& leaves, std::size_t lo, std::size_t hi) {
  if (hi - lo == 1) return leaves[lo];
  // k becomes the largest power of two below the leaf count, so five leaves split into 4 and 1.
  // path() must split the same way, or its hashes do not rebuild this root.
  std::size_t k = 1;
  while (k * 2 < hi - lo) k *= 2;
  const H l = mth(leaves, lo, lo + k), r = mth(leaves, lo + k, hi);
  // Inner nodes are hashed with the prefix 1 and leaves with 0, so neither can pass for the other.
  const std::uint8_t one = 1;
  return sha256({&one, 1}, l, r);
}

// Pushes after recursing, so siblings come out from the leaf upward. For m = 2 of five leaves they
// are leaf 3, the node over leaves 0 and 1, then leaf 4. m counts from lo.
void path(const std::vector<H>& leaves, std::size_t m, std::size_t lo, std::size_t hi,
          std::vector<H>& out) {
  if (hi - lo == 1) return;
  std::size_t k = 1;
  while (k * 2 < hi - lo) k *= 2;
  if (m < k) {
    path(leaves, m, lo, lo + k, out);
    out.push_back(mth(leaves, lo + k, hi));
  } else {
    path(leaves, m - k, lo + k, hi, out);
    out.push_back(mth(leaves, lo, lo + k));
  }
}

}  // namespace

ReleasePki ReleasePki::make(std::string identity, std::vector<std::string> crl_urls,
                            const SignerOptions& o) {
  ReleasePki p{std::move(identity),
               Key::generate(test_pki::KeyKind::kP384),
               Key::generate(o.key_kind),
               Key::generate(test_pki::KeyKind::kP256),
               {},
               {}};
  const std::int64_t now = test_pki::now_secs();
  // The root starts ten days back, so it covers the signer's default start of one day ago.
  p.root = test_pki::issue({.subject = {{"CN", "release test root"}},
                            .not_before = now - 10 * 86400,
                            .not_after = now + 10 * 365 * 86400,
                            .ca = true},
                           p.root_key, nullptr, p.root_key);
  test_pki::CertSpec spec{
      .subject = o.subject.empty() ? decltype(o.subject){{"CN", p.identity}} : o.subject,
      .not_before = o.not_before ? o.not_before : now - 86400,
      .not_after = o.not_after ? o.not_after : now + 365 * 86400,
      .eku = o.eku,
      .key_usage = o.key_usage,
      .crl_urls = std::move(crl_urls)};
  p.signer = test_pki::issue(spec, p.signer_key, &p.root, p.root_key);
  return p;
}

Bytes ReleasePki::root_crl(const std::vector<std::uint64_t>& revoked,
                           std::int64_t next_update) const {
  const std::int64_t now = test_pki::now_secs();
  return test_pki::make_crl(root, root_key, revoked, now - 3600,
                            next_update ? next_update : now + 86400);
}

std::string make_bundle(const ReleasePki& pki, std::span<const std::uint8_t> statement,
                        const BundleOptions& o) {
  const H digest = sha256(statement);
  // A replaced digest changes only what is signed; the log entry and messageDigest keep the
  // statement's own.
  const Bytes to_sign = o.signed_digest ? *o.signed_digest : Bytes(digest.begin(), digest.end());
  Bytes signature = pki.signer_key.sign_digest_der(to_sign);
  // Encoded before the tampering below, so the log entry keeps the intact signature.
  const std::string rekor_signature = b64(signature);
  if (o.tamper_signature) signature.back() ^= 1;
  const std::string body =
      R"({"apiVersion":"0.0.1","kind":"hashedrekord","spec":{"data":{"hash":{"algorithm":"sha256","value":")" +
      hex(digest) + R"("}},"signature":{"content":")" + rekor_signature +
      R"(","publicKey":{"content":")" + b64(bytes(pki.signer.pem)) + "\"}}}}";
  // Five entries; ours is the third.
  std::vector<H> leaves;
  const std::uint8_t zero = 0;
  for (int i = 0; i < 5; ++i) {
    const std::string other = "other entry " + std::to_string(i);
    // The leaf covers the exact text that canonicalizedBody carries later; the two must stay byte
    // for byte the same.
    leaves.push_back(i == 2 ? sha256({&zero, 1}, bytes(body)) : sha256({&zero, 1}, bytes(other)));
  }
  const H root = mth(leaves, 0, leaves.size());
  std::vector<H> proof;
  path(leaves, 2, 0, leaves.size(), proof);
  if (o.tamper_proof) proof[0][0] ^= 1;
  const Key other_key = Key::generate(test_pki::KeyKind::kP256);
  const Key& checkpoint_key = o.foreign_checkpoint_key ? other_key : pki.log_key;
  // The size line must match the number of leaves, and the last line feed belongs to the signed
  // text.
  const std::string note = "rekor.test - 1193050959916656506\n5\n" + b64(root) + "\n";
  const H note_digest = sha256(bytes(note));
  Bytes sig;
  // Taken from the log's own key even when another key signs, so a foreign checkpoint still names
  // the expected log and only its signature fails.
  const H key_id = sha256(pki.log_key.public_der());
  sig.insert(sig.end(), key_id.begin(), key_id.begin() + 4);
  const Bytes der = checkpoint_key.sign_digest_der(note_digest);
  sig.insert(sig.end(), der.begin(), der.end());
  const std::string envelope = note + "\n\xE2\x80\x94 rekor.test " + b64(sig) + "\n";
  std::string escaped;
  // Line feeds are all that JSON needs escaped here: the rest is fixed text and base64, without
  // quotes or backslashes.
  for (char c : envelope) {
    if (c == '\n')
      escaped += "\\n";
    else
      escaped += c;
  }
  std::string hashes;
  for (const H& h : proof) hashes += (hashes.empty() ? "\"" : ",\"") + b64(h) + "\"";
  const std::int64_t integrated = o.integrated_time ? o.integrated_time : test_pki::now_secs();
  std::string entry =
      R"({"logIndex":"2","logId":{"keyId":")" + b64(key_id) +
      R"("},"kindVersion":{"kind":"hashedrekord","version":"0.0.1"},"integratedTime":")" +
      std::to_string(integrated) + R"(","canonicalizedBody":")" + b64(bytes(body)) + "\"";
  // The checkpoint is nested in the proof, so dropping the proof drops both.
  if (!o.drop_inclusion_proof)
    entry += R"(,"inclusionProof":{"logIndex":"2","rootHash":")" + b64(root) +
             R"(","treeSize":"5","hashes":[)" + hashes + R"(],"checkpoint":{"envelope":")" +
             escaped + "\"}}";
  entry += "}";
  return R"({"mediaType":"application/vnd.dev.sigstore.bundle.v0.3+json","verificationMaterial":{"certificate":{"rawBytes":")" +
         b64(pki.signer.der) + R"("},"tlogEntries":[)" + entry +
         R"(]},"messageSignature":{"messageDigest":{"algorithm":"SHA2_256","digest":")" +
         b64(digest) + R"("},"signature":")" + b64(signature) + "\"}}";
}

}  // namespace qv::release_fixture
