/*
 * Wraps OpenSSL 3 in small functions for AES-GCM, ChaCha20-Poly1305, digests, HMAC, HKDF, RSA,
 * elliptic-curve and Curve25519 keys, working on byte spans. Handles are held in smart pointers,
 * so an early return frees them. A refused input or a failed check comes back as false, an empty
 * optional or an empty key, while a failure in hashing, HMAC, X25519 generation or Ed25519 signing
 * goes to internal_error. Decrypted bytes build up in a local SecretBuffer and reach the caller
 * after authentication has passed. HKDF is built on PreparedHmac, and PreparedGcmOpen keeps a
 * keyed context so that repeated opens skip the key set-up.
 */
#include "qv/crypto/internal/primitives.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/param_build.h>
#include <openssl/params.h>
#include <openssl/rsa.h>

#include <cstring>
#include <utility>

#include "qv/internal_error.h"

namespace qv::crypto::internal {

namespace {

// This deleter and the ones below let unique_ptr own OpenSSL handles. A failed allocation gives an
// empty pointer, which the callers test before they use it.
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const noexcept { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* c) const noexcept { EVP_PKEY_CTX_free(c); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const noexcept { EVP_MD_CTX_free(c); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
struct BldFree {
  void operator()(OSSL_PARAM_BLD* b) const noexcept { OSSL_PARAM_BLD_free(b); }
};
using Bld = std::unique_ptr<OSSL_PARAM_BLD, BldFree>;
// Frees the parameter array that OSSL_PARAM_BLD_to_param allocates. The array holds its own copies
// of the values, so it stays usable after the builder and the pushed numbers are gone.
struct ParamFree {
  void operator()(OSSL_PARAM* p) const noexcept { OSSL_PARAM_free(p); }
};
using Params = std::unique_ptr<OSSL_PARAM, ParamFree>;

// Algorithms are fetched once: implicit fetches on every call cost more than
// a small encryption.
const EVP_CIPHER* gcm_cipher(std::size_t key_size) {
  // The first call fetches the three ciphers together, whatever key size it asks for, and C++
  // makes that initialisation thread-safe. The handles are kept until the process ends, so
  // contexts can refer to them without counting references.
  static EVP_CIPHER* const k128 = EVP_CIPHER_fetch(nullptr, "AES-128-GCM", nullptr);
  static EVP_CIPHER* const k192 = EVP_CIPHER_fetch(nullptr, "AES-192-GCM", nullptr);
  static EVP_CIPHER* const k256 = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  // The key length in bytes alone picks the AES variant: 16, 24 or 32. Another length gives null,
  // as does a fetch that failed, and gcm_init turns both into false.
  switch (key_size) {
    case 16:
      return k128;
    case 24:
      return k192;
    case 32:
      return k256;
    default:
      return nullptr;
  }
}

// Digest handles are shared in the same way as the ciphers: fetched on first use and kept. Null
// means a failed fetch or a value outside the enum, and the OpenSSL call that receives it is left
// to fail.
const EVP_MD* md_of(Hash hash) {
  static EVP_MD* const sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  static EVP_MD* const sha384 = EVP_MD_fetch(nullptr, "SHA384", nullptr);
  static EVP_MD* const sha512 = EVP_MD_fetch(nullptr, "SHA512", nullptr);
  switch (hash) {
    case Hash::kSha1:
      return sha1;
    case Hash::kSha256:
      return sha256;
    case Hash::kSha384:
      return sha384;
    case Hash::kSha512:
      return sha512;
  }
  return nullptr;
}

// The HMAC set-up takes its digest by name through a parameter, not as a handle, so these strings
// must match the names fetched in md_of.
const char* md_name(Hash hash) {
  switch (hash) {
    case Hash::kSha1:
      return "SHA1";
    case Hash::kSha256:
      return "SHA256";
    case Hash::kSha384:
      return "SHA384";
    case Hash::kSha512:
      return "SHA512";
  }
  return "";
}

// OpenSSL wants a non-null pointer even for empty inputs in a few places.
const unsigned char* ptr(ByteSpan s) {
  // A static byte gives a valid address that outlives the call. It is passed along with a length
  // of zero, so its value is not read as data.
  static const unsigned char kEmpty = 0;
  return s.empty() ? &kEmpty : s.data();
}

// Leaves the context ready for cipher_update: key and nonce set, additional data already absorbed.
// The additional data has to go in before the first message byte, because GCM authenticates it
// first.
bool gcm_init(EVP_CIPHER_CTX* ctx, bool encrypt, ByteSpan key, ByteSpan nonce, ByteSpan aad) {
  const EVP_CIPHER* cipher = gcm_cipher(key.size());
  // An empty nonce is refused here because its data pointer may be null, which EVP_CipherInit_ex
  // reads as "no nonce given yet" and not as an error.
  if (cipher == nullptr || nonce.empty()) return false;
  // The 12-byte nonce is the cipher's default length: key and nonce go in
  // with the cipher, in one set-up instead of three calls.
  constexpr std::size_t kDefaultNonce = 12;
  if (nonce.size() == kDefaultNonce) {
    if (EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), nonce.data(), encrypt ? 1 : 0) != 1)
      return false;
  } else {
    // For other nonce lengths the order matters: the cipher first, since the length is a setting
    // of the cipher; then the length; then key and nonce, which are read using that length. The
    // final -1 keeps the direction chosen in the first call.
    if (EVP_CipherInit_ex(ctx, cipher, nullptr, nullptr, nullptr, encrypt ? 1 : 0) != 1)
      return false;
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) !=
        1)
      return false;
    if (EVP_CipherInit_ex(ctx, nullptr, nullptr, key.data(), nonce.data(), -1) != 1) return false;
  }
  int len = 0;
  // A null output pointer marks the bytes as additional data, to be authenticated but not
  // encrypted. Empty data is skipped, which gives the same tag as a zero-length update would.
  if (!aad.empty() &&
      EVP_CipherUpdate(ctx, nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1)
    return false;
  return true;
}

constexpr std::size_t kMaxChunk = 1u << 30;  // EVP lengths are int

// Feeds the input in pieces whose length fits an int; 2.5 GiB goes in as 1, 1 and 0.5 GiB. GCM and
// ChaCha20 give one output byte per input byte, so `done` serves as offset for both sides and
// `len` is not needed. `out` must have room for in.size() bytes. Empty input makes no call and
// succeeds.
bool cipher_update(EVP_CIPHER_CTX* ctx, std::uint8_t* out, ByteSpan in) {
  std::size_t done = 0;
  while (done < in.size()) {
    const std::size_t n = std::min(kMaxChunk, in.size() - done);
    int len = 0;
    if (EVP_CipherUpdate(ctx, out + done, &len, in.data() + done, static_cast<int>(n)) != 1)
      return false;
    done += n;
  }
  return true;
}

}  // namespace

}  // namespace qv::crypto::internal

// ---- digests and HMAC (qv/crypto/hash.h) ----

namespace qv::crypto {

using internal::ByteSpan;
using internal::md_name;
using internal::md_of;
using internal::MdCtx;
using internal::ptr;

// Digest length in bytes. The 0 for a value outside the enum makes hkdf refuse every length, since
// its limit of 255 blocks becomes 0.
std::size_t hash_size(Hash hash) noexcept {
  switch (hash) {
    case Hash::kSha1:
      return 20;
    case Hash::kSha256:
      return 32;
    case Hash::kSha384:
      return 48;
    case Hash::kSha512:
      return 64;
  }
  return 0;
}

// The braces pick the overload taking a list, which overload resolution prefers over building a
// ByteSpan from them, so this does not call itself.
std::array<std::uint8_t, 32> sha256(ByteSpan data) noexcept { return sha256({data}); }

// Hashes the parts as one continuous message with no separators or lengths between them: {"ab",
// "c"} and {"a", "bc"} give the same digest. A caller that needs the boundaries to count must
// encode them in the parts.
std::array<std::uint8_t, 32> sha256(std::initializer_list<ByteSpan> parts) noexcept {
  std::array<std::uint8_t, 32> out{};
  MdCtx ctx(EVP_MD_CTX_new());
  unsigned int len = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md_of(Hash::kSha256), nullptr) != 1)
    internal_error("SHA-256 is not available");
  for (ByteSpan p : parts) {
    if (!p.empty()) EVP_DigestUpdate(ctx.get(), p.data(), p.size());
  }
  if (EVP_DigestFinal_ex(ctx.get(), out.data(), &len) != 1) internal_error("SHA-256 failed");
  return out;
}

std::array<std::uint8_t, 48> sha384(ByteSpan data) noexcept {
  std::array<std::uint8_t, 48> out{};
  unsigned int len = 0;
  if (EVP_Digest(ptr(data), data.size(), out.data(), &len, md_of(Hash::kSha384), nullptr) != 1)
    internal_error("SHA-384 failed");
  return out;
}

std::array<std::uint8_t, 64> sha512(ByteSpan data) noexcept {
  std::array<std::uint8_t, 64> out{};
  unsigned int len = 0;
  if (EVP_Digest(ptr(data), data.size(), out.data(), &len, md_of(Hash::kSha512), nullptr) != 1)
    internal_error("SHA-512 failed");
  return out;
}

// Does the key-dependent part of HMAC once. The resulting context is a template that sign()
// copies, so signing many messages under one key does not process the key again.
PreparedHmac::PreparedHmac(Hash hash, ByteSpan key) : hash_(hash) {
  static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  ctx_ = mac ? EVP_MAC_CTX_new(mac) : nullptr;
  if (ctx_ == nullptr) internal_error("HMAC is not available");
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(md_name(hash)), 0),
      OSSL_PARAM_construct_end()};
  // ptr() matters for an empty key: a null key pointer would tell EVP_MAC_init that no key is
  // being supplied, while a valid pointer with length 0 sets an empty key.
  if (EVP_MAC_init(ctx_, ptr(key), key.size(), params) != 1) internal_error("HMAC init failed");
}

// The context changes owner and the source is left with null, so the two destructors do not free
// it twice. A moved-from object may be destroyed or assigned to, but not used for signing.
PreparedHmac::PreparedHmac(PreparedHmac&& o) noexcept
    : hash_(o.hash_), ctx_(std::exchange(o.ctx_, nullptr)) {}
PreparedHmac& PreparedHmac::operator=(PreparedHmac&& o) noexcept {
  if (this != &o) {
    EVP_MAC_CTX_free(ctx_);
    hash_ = o.hash_;
    ctx_ = std::exchange(o.ctx_, nullptr);
  }
  return *this;
}
PreparedHmac::~PreparedHmac() { EVP_MAC_CTX_free(ctx_); }

void PreparedHmac::sign(ByteSpan data, std::span<std::uint8_t> out) const { sign({data}, out); }

// Signs the concatenation of the parts, again without separators. `out` needs at least
// hash_size(hash_) bytes; a shorter one makes the final step fail, and a longer one is filled only
// at its start.
void PreparedHmac::sign(std::initializer_list<ByteSpan> parts, std::span<std::uint8_t> out) const {
  // The message goes into a duplicate, so ctx_ stays at the state right after the key. That is
  // what allows this method to be const and the object to sign again.
  EVP_MAC_CTX* c = EVP_MAC_CTX_dup(ctx_);
  if (c == nullptr) internal_error("HMAC context copy failed");
  bool ok = true;
  for (ByteSpan p : parts) {
    if (!p.empty() && EVP_MAC_update(c, p.data(), p.size()) != 1) ok = false;
  }
  std::size_t len = 0;
  if (ok && EVP_MAC_final(c, out.data(), &len, out.size()) != 1) ok = false;
  // The copy is freed before the outcome is judged, so the failure path needs no clean-up of its
  // own.
  EVP_MAC_CTX_free(c);
  if (!ok || len != hash_size(hash_)) internal_error("HMAC failed");
}

}  // namespace qv::crypto

namespace qv::crypto::internal {

namespace {
const EVP_CIPHER* chacha_cipher() {
  static EVP_CIPHER* const c = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
  return c;
}

// Unlike gcm_init, this accepts one key size and one nonce size, 32 and 12 bytes, so no separate
// call for the nonce length is needed. A failed fetch of the cipher shows up as a failed init.
bool chacha_init(EVP_CIPHER_CTX* ctx, bool encrypt, ByteSpan key, ByteSpan nonce, ByteSpan aad) {
  int len = 0;
  if (key.size() != 32 || nonce.size() != 12) return false;
  if (EVP_CipherInit_ex2(ctx, chacha_cipher(), key.data(), nonce.data(), encrypt ? 1 : 0,
                         nullptr) != 1)
    return false;
  return aad.empty() ||
         EVP_CipherUpdate(ctx, nullptr, &len, aad.data(), static_cast<int>(aad.size())) == 1;
}
}  // namespace

// Appends ciphertext and a 16-byte tag to what `out` already holds, whereas aes256_gcm_seal
// replaces the contents. With 5 bytes present and 10 of plaintext, `out` grows to 31: ciphertext
// at 5 to 14, tag at 15 to 30. `plaintext` must not point into `out`, since the resize can move
// the storage.
bool chacha20_poly1305_seal(ByteSpan key, ByteSpan nonce, ByteSpan aad, ByteSpan plaintext,
                            std::vector<std::uint8_t>& out) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || !chacha_init(ctx.get(), true, key, nonce, aad)) return false;
  const std::size_t base = out.size();
  out.resize(base + plaintext.size() + 16);
  int len = 0;
  if (!cipher_update(ctx.get(), out.data() + base, plaintext) ||
      EVP_CipherFinal_ex(ctx.get(), out.data() + base + plaintext.size(), &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, 16,
                          out.data() + base + plaintext.size()) != 1) {
    // Cutting back to `base` removes the partial ciphertext and leaves the caller's earlier bytes
    // as they were.
    out.resize(base);
    return false;
  }
  return true;
}

bool chacha20_poly1305_open(ByteSpan key, ByteSpan nonce, ByteSpan aad, ByteSpan sealed,
                            SecretBuffer& out) {
  // The last 16 bytes are the tag, so anything shorter cannot be a record. Exactly 16 bytes is
  // valid input: an empty plaintext whose tag is still checked.
  if (sealed.size() < 16) return false;
  const ByteSpan ciphertext = sealed.first(sealed.size() - 16);
  std::array<std::uint8_t, 16> tag{};
  // The tag is copied because the ctrl call takes a non-const pointer and `sealed` is a read-only
  // view.
  std::memcpy(tag.data(), sealed.data() + ciphertext.size(), 16);
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || !chacha_init(ctx.get(), false, key, nonce, aad) ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, 16, tag.data()) != 1)
    return false;
  SecretBuffer plain(ciphertext.size());
  int len = 0;
  // The tag comparison happens in the final step, so the bytes in `plain` are unauthenticated
  // until it succeeds. On failure `out` keeps its previous contents.
  if (!cipher_update(ctx.get(), plain.data(), ciphertext) ||
      EVP_CipherFinal_ex(ctx.get(), plain.data() + ciphertext.size(), &len) != 1)
    return false;
  out = std::move(plain);
  return true;
}

// Takes the three AES key sizes and writes the tag apart from the ciphertext. The size of `tag`
// sets the tag length, at most 16 bytes. When this returns false, `ciphertext` may already be
// resized and partly written, so its contents must be ignored.
bool aes_gcm_seal_any(ByteSpan key, ByteSpan nonce, ByteSpan aad, ByteSpan plaintext,
                      std::vector<std::uint8_t>& ciphertext, std::span<std::uint8_t> tag) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || !gcm_init(ctx.get(), true, key, nonce, aad)) return false;
  ciphertext.resize(plaintext.size());
  if (!cipher_update(ctx.get(), ciphertext.data(), plaintext)) return false;
  int len = 0;
  if (EVP_CipherFinal_ex(ctx.get(), nullptr, &len) != 1) return false;
  return EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag.size()),
                             tag.data()) == 1;
}

// Replaces `out` with ciphertext followed by the tag, the layout aes256_gcm_open expects. 100
// bytes of plaintext give 116. After false, `out` holds no usable record.
bool aes256_gcm_seal(ByteSpan key, ByteSpan nonce, ByteSpan aad, ByteSpan plaintext,
                     std::vector<std::uint8_t>& out) {
  if (key.size() != 32) return false;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || !gcm_init(ctx.get(), true, key, nonce, aad)) return false;
  out.resize(plaintext.size() + 16);
  if (!cipher_update(ctx.get(), out.data(), plaintext)) return false;
  int len = 0;
  // GCM has no padding to flush, hence the null output. The call is still needed because it
  // completes the tag that the next line reads.
  if (EVP_CipherFinal_ex(ctx.get(), nullptr, &len) != 1) return false;
  return EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, out.data() + plaintext.size()) ==
         1;
}

namespace {

// Decrypts `ciphertext` with a context whose key and nonce are set, then
// checks `tag`; `out` is only written when the tag matches.
bool gcm_open_initialised(EVP_CIPHER_CTX* ctx, ByteSpan ciphertext, ByteSpan tag,
                          SecretBuffer& out) {
  // Every byte is written by the decryption before the buffer is handed out.
  SecretBuffer plain = SecretBuffer::for_overwrite(ciphertext.size());
  if (!cipher_update(ctx, plain.data(), ciphertext)) return false;
  // The callers guarantee a tag of 1 to 16 bytes, which is what keeps this copy inside the array.
  // A shorter tag is compared over its own length only. Setting it after the ciphertext works
  // because OpenSSL reads it in the final step.
  std::array<std::uint8_t, 16> t{};
  std::memcpy(t.data(), tag.data(), tag.size());
  if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()), t.data()) != 1)
    return false;
  int len = 0;
  // The tag is compared in constant time by the library; on a mismatch the
  // plaintext buffer is wiped when it goes out of scope.
  if (EVP_CipherFinal_ex(ctx, nullptr, &len) != 1) return false;
  out = std::move(plain);
  return true;
}

}  // namespace

bool aes256_gcm_open_tag(ByteSpan key, ByteSpan nonce, ByteSpan aad, ByteSpan ciphertext,
                         ByteSpan tag, SecretBuffer& out) {
  // The upper bound protects the fixed 16-byte buffer the tag is copied into later. The key length
  // is judged by gcm_init, so 16 and 24 bytes are accepted here too; aes256_gcm_open narrows it to
  // 32.
  if (tag.empty() || tag.size() > 16) return false;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || !gcm_init(ctx.get(), false, key, nonce, aad)) return false;
  return gcm_open_initialised(ctx.get(), ciphertext, tag, out);
}

bool aes256_gcm_open(ByteSpan key, ByteSpan nonce, ByteSpan aad, ByteSpan sealed,
                     SecretBuffer& out) {
  if (key.size() != 32 || sealed.size() < 16) return false;
  const std::size_t n = sealed.size() - 16;
  return aes256_gcm_open_tag(key, nonce, aad, sealed.first(n), sealed.subspan(n), out);
}

// Reports no failure itself. The two members are assigned together at the end, once both contexts
// exist, and open() returns false while work_ is null.
PreparedGcmOpen::PreparedGcmOpen(ByteSpan key) {
  if (key.size() != 32) return;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  // Sets cipher and key with no nonce; the trailing 0 selects decryption. The nonce follows with
  // each open.
  if (!ctx || EVP_CipherInit_ex(ctx.get(), gcm_cipher(32), nullptr, key.data(), nullptr, 0) != 1)
    return;
  // Two copies are kept: ctx_ is not changed after this, so other threads can copy from it at
  // will, while work_ is reused and altered by each open that claims it.
  CipherCtx work(EVP_CIPHER_CTX_new());
  if (!work || EVP_CIPHER_CTX_copy(work.get(), ctx.get()) != 1) return;
  ctx_ = ctx.release();
  work_ = work.release();
}

PreparedGcmOpen::PreparedGcmOpen(PreparedGcmOpen&& o) noexcept
    : ctx_(std::exchange(o.ctx_, nullptr)),
      work_(std::exchange(o.work_, nullptr)),
      nonce_size_(o.nonce_size_) {}
// Frees the contexts held so far, then takes over the other object's. Nothing here consults busy_,
// so the caller must see to it that no open() runs on either object during the move.
PreparedGcmOpen& PreparedGcmOpen::operator=(PreparedGcmOpen&& o) noexcept {
  if (this != &o) {
    EVP_CIPHER_CTX_free(ctx_);
    EVP_CIPHER_CTX_free(work_);
    ctx_ = std::exchange(o.ctx_, nullptr);
    work_ = std::exchange(o.work_, nullptr);
    nonce_size_ = o.nonce_size_;
  }
  return *this;
}
PreparedGcmOpen::~PreparedGcmOpen() {
  EVP_CIPHER_CTX_free(ctx_);
  EVP_CIPHER_CTX_free(work_);
}

namespace {

// Opens with a context holding the key: sets the nonce (its length first
// when the context is set for another, `*nonce_size` then following), then
// reads the additional data and the record.
bool open_with_key_set(EVP_CIPHER_CTX* ctx, std::size_t* nonce_size, ByteSpan nonce, ByteSpan aad,
                       ByteSpan sealed, SecretBuffer& out) {
  // A length change costs an extra call, so it is made just when needed. Going from 12 to 16 bytes
  // calls ctrl and records 16; a further 16-byte nonce skips it. The size is recorded after
  // success, so it keeps matching the context.
  if (nonce.size() != *nonce_size) {
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) !=
        1)
      return false;
    *nonce_size = nonce.size();
  }
  // Null cipher and key keep the ones already in the context, and -1 keeps the direction. Giving a
  // nonce restarts the message state, so this must come before the additional data.
  if (EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, nonce.data(), -1) != 1) return false;
  int len = 0;
  if (!aad.empty() &&
      EVP_CipherUpdate(ctx, nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1)
    return false;
  // The caller has checked that `sealed` holds at least 16 bytes; otherwise this subtraction would
  // wrap around.
  const std::size_t n = sealed.size() - 16;
  return gcm_open_initialised(ctx, sealed.first(n), sealed.subspan(n), out);
}

}  // namespace

bool PreparedGcmOpen::open(ByteSpan nonce, ByteSpan aad, ByteSpan sealed, SecretBuffer& out) const {
  // A null work_ means the constructor did not complete or the object was moved from. An empty
  // nonce is refused because its null pointer would leave the previous nonce state in place.
  if (work_ == nullptr || nonce.empty() || sealed.size() < 16) return false;
  // The working copy serves one open at a time: every open sets a nonce on
  // it, which starts a new message whatever the last one left there.
  if (!busy_.exchange(true, std::memory_order_acquire)) {
    const bool opened = open_with_key_set(work_, &nonce_size_, nonce, aad, sealed, out);
    busy_.store(false, std::memory_order_release);
    return opened;
  }
  // Another thread is opening with it: this call copies the prepared context,
  // which is set for the default nonce length.
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  // The copy carries the key set-up along, so a contended open pays for an allocation and a copy,
  // not for a new key schedule. The local nonce_size leaves the shared one to the thread that owns
  // work_.
  if (!ctx || EVP_CIPHER_CTX_copy(ctx.get(), ctx_) != 1) return false;
  std::size_t nonce_size = 12;
  return open_with_key_set(ctx.get(), &nonce_size, nonce, aad, sealed, out);
}

// ---- HMAC ----

// ---- HKDF ----

std::optional<SecretBuffer> hkdf(Hash hash, ByteSpan salt, ByteSpan ikm, ByteSpan info,
                                 std::size_t length) {
  // The block counter is one byte, which caps the output at 255 digests: 8160 bytes for SHA-256.
  // Zero length is refused as well.
  if (length == 0 || length > 255 * hash_size(hash)) return std::nullopt;
  // Extract and expand over the prepared HMAC: an empty salt is HashLen zero
  // bytes (RFC 5869 section 2.2), and empty input keys need no special case.
  std::array<std::uint8_t, kMaxHashSize> zeros{};
  const std::size_t hl = hash_size(hash);
  SecretBuffer prk(hl);
  PreparedHmac(hash, salt.empty() ? ByteSpan(zeros.data(), hl) : salt).sign(ikm, prk.bytes());
  PreparedHmac expand(hash, prk.bytes());
  SecretBuffer out(length);
  SecretBuffer t(hl);
  std::size_t done = 0;
  // Each block is HMAC(prk, previous block | info | counter), the first with no previous block.
  // For SHA-256 and 42 bytes, counter 1 gives 32 bytes and counter 2 the remaining 10. At the
  // maximum length the last counter is 255; it then wraps to 0, but the loop has ended.
  for (std::uint8_t i = 1; done < length; ++i) {
    const std::uint8_t counter[1] = {i};
    // `t` is both input and output. This works because sign() absorbs the parts before its final
    // step writes the result.
    expand.sign({done == 0 ? ByteSpan() : t.bytes(), info, ByteSpan(counter, 1)}, t.bytes());
    const std::size_t n = std::min(hl, length - done);
    std::memcpy(out.data() + done, t.data(), n);
    done += n;
  }
  return out;
}

// ---- keys ----

void PkeyDeleter::operator()(EVP_PKEY* p) const noexcept { EVP_PKEY_free(p); }

// Clears the number before freeing it, since a Bn may hold a private exponent or a prime.
void BnDeleter::operator()(BIGNUM* b) const noexcept { BN_clear_free(b); }

// Returns the number as big-endian bytes without leading zeros, so the length varies with the
// value, and zero gives an empty buffer. A caller that needs a fixed width has to pad. No value
// means that the key has no such parameter or the conversion failed.
std::optional<SecretBuffer> key_number(EVP_PKEY* key, const char* name) {
  BIGNUM* raw = nullptr;
  // With `raw` null on entry OpenSSL allocates the number, and Bn takes ownership on the next
  // line.
  if (EVP_PKEY_get_bn_param(key, name, &raw) != 1) return std::nullopt;
  Bn bn(raw);
  SecretBuffer out(static_cast<std::size_t>(BN_num_bytes(bn.get())));
  if (!out.empty() && BN_bn2bin(bn.get(), out.data()) != static_cast<int>(out.size()))
    return std::nullopt;
  return out;
}

// Both handles refer to the same key object; the raised count lets each be freed on its own. No
// key material is copied.
Pkey share(const Pkey& key) {
  if (!key) return {};
  EVP_PKEY_up_ref(key.get());
  return Pkey(key.get());
}

std::string_view to_text(RsaKeyRejection reason) {
  switch (reason) {
    case RsaKeyRejection::kInvalidEncoding:
      return "InvalidEncoding";
    case RsaKeyRejection::kTooSmall:
      return "TooSmall";
    case RsaKeyRejection::kTooLarge:
      return "TooLarge";
    case RsaKeyRejection::kInvalidComponent:
      return "InvalidComponent";
    case RsaKeyRejection::kInconsistentComponents:
      return "InconsistentComponents";
    case RsaKeyRejection::kPrivateModulusLenNotMultipleOf512Bits:
      return "PrivateModulusLenNotMultipleOf512Bits";
    case RsaKeyRejection::kUnexpectedError:
      return "UnexpectedError";
  }
  return "UnexpectedError";
}

namespace {

// Counts significant bits of a big-endian number and ignores leading zero bytes. For 00 01 80, i
// is 1, the one byte after it gives 8, and the top byte 01 adds 1, so the result is 9. Empty or
// all-zero input gives 0.
std::size_t bit_length(ByteSpan be) {
  std::size_t i = 0;
  while (i < be.size() && be[i] == 0) ++i;
  if (i == be.size()) return 0;
  std::size_t bits = (be.size() - i - 1) * 8;
  for (std::uint8_t b = be[i]; b != 0; b >>= 1) ++bits;
  return bits;
}

// Secure-heap numbers, so that the parameter copies the builder makes of
// private components are wiped when freed.
Bn bn_from(ByteSpan be) {
  // Empty input becomes the number zero here, not a failure, so a caller for whom an absent
  // component is an error has to test for it first.
  Bn bn(BN_secure_new());
  if (!bn || BN_bin2bn(ptr(be), static_cast<int>(be.size()), bn.get()) == nullptr) return {};
  return bn;
}

// Returns the first reason to refuse, or nothing when n and e are acceptable. The size limits are
// inclusive and in bits. TooSmall and TooLarge are used for the exponent as well as the modulus,
// so the reason does not say which was at fault.
std::optional<RsaKeyRejection> check_public(ByteSpan n, ByteSpan e, RsaLimits limits) {
  // A leading zero byte is refused, so a number has one accepted encoding. The test for empty must
  // come first, because the index and back() need at least one byte.
  if (n.empty() || n[0] == 0 || e.empty() || e[0] == 0) return RsaKeyRejection::kInvalidEncoding;
  const std::size_t bits = bit_length(n);
  if (bits < limits.min_bits) return RsaKeyRejection::kTooSmall;
  if (bits > limits.max_bits) return RsaKeyRejection::kTooLarge;
  if ((n.back() & 1) == 0) return RsaKeyRejection::kInvalidComponent;
  // At most five bytes means the value fits in 40 bits, so the shifts below cannot overflow. The
  // accepted range is 65537 to 2^33 - 1: 01 00 01 passes as the smallest, and 02 00 00 00 00 is
  // the first one too large.
  if (e.size() > 5) return RsaKeyRejection::kTooLarge;
  std::uint64_t ev = 0;
  for (std::uint8_t b : e) ev = (ev << 8) | b;
  if (ev < 65537) return RsaKeyRejection::kTooSmall;
  if (ev >= (std::uint64_t{1} << 33)) return RsaKeyRejection::kTooLarge;
  if ((ev & 1) == 0) return RsaKeyRejection::kInvalidComponent;
  return std::nullopt;
}

// Builds a key from the collected parameters; `selection` says whether a public key or a key pair
// is expected. The builder holds pointers to the pushed numbers until OSSL_PARAM_BLD_to_param
// copies them, so callers must keep those numbers alive up to this call.
Pkey from_params(const char* type, OSSL_PARAM_BLD* bld, int selection) {
  Params params(OSSL_PARAM_BLD_to_param(bld));
  if (!params) return {};
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
  EVP_PKEY* key = nullptr;
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &key, selection, params.get()) != 1)
    return {};
  return Pkey(key);
}

// A public number of a key, or empty.
std::vector<std::uint8_t> bn_param(EVP_PKEY* key, const char* name) {
  const std::optional<SecretBuffer> n = key_number(key, name);
  if (!n) return {};
  return std::vector<std::uint8_t>(n->data(), n->data() + n->size());
}

}  // namespace

// The result holds either a key or a reason. Input problems are found by check_public; a failure
// after that point is reported as kUnexpectedError.
RsaPublicBuild rsa_public_from_components(ByteSpan n, ByteSpan e, RsaLimits limits) {
  if (auto why = check_public(n, e, limits)) return {{}, why};
  Bld bld(OSSL_PARAM_BLD_new());
  Bn bn_n = bn_from(n), bn_e = bn_from(e);
  if (!bld || !bn_n || !bn_e ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, bn_n.get()) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, bn_e.get()))
    return {{}, RsaKeyRejection::kUnexpectedError};
  Pkey key = from_params("RSA", bld.get(), EVP_PKEY_PUBLIC_KEY);
  if (!key) return {{}, RsaKeyRejection::kUnexpectedError};
  return {std::move(key), std::nullopt};
}

namespace {

// n = p*q, e*dp = 1 mod p-1, e*dq = 1 mod q-1, dp and dq are d reduced, and
// qi*q = 1 mod p. Plain arithmetic, because OpenSSL's pairwise check also
// runs primality tests on p and q, which cost milliseconds on every keychain
// opened; a key with composite "primes" fails to decrypt anyway.
std::optional<RsaKeyRejection> rsa_components_consistent(const BIGNUM* n, const BIGNUM* e,
                                                         const BIGNUM* d, const BIGNUM* p,
                                                         const BIGNUM* q, const BIGNUM* dp,
                                                         const BIGNUM* dq, const BIGNUM* qi) {
  struct CtxFree {
    void operator()(BN_CTX* c) const noexcept { BN_CTX_free(c); }
  };
  std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_secure_new());
  Bn t(BN_secure_new()), p1(BN_secure_new()), q1(BN_secure_new());
  if (!ctx || !t || !p1 || !q1) return RsaKeyRejection::kUnexpectedError;
  // Odd and above one means at least 3, so p-1 and q-1 are at least 2 and can serve as moduli
  // below, where the expected result 1 is reachable.
  if (BN_cmp(p, BN_value_one()) <= 0 || BN_cmp(q, BN_value_one()) <= 0 || !BN_is_odd(p) ||
      !BN_is_odd(q))
    return RsaKeyRejection::kInconsistentComponents;
  // Three outcomes: no value when the arithmetic failed, otherwise whether a*b mod m equals
  // `want`. `want` is not reduced, so a value that is merely congruent does not match. The shared
  // `t` is overwritten on each call.
  auto equals_mod = [&](const BIGNUM* a, const BIGNUM* b, const BIGNUM* m,
                        const BIGNUM* want) -> std::optional<bool> {
    if (BN_mod_mul(t.get(), a, b, m, ctx.get()) != 1) return std::nullopt;
    return BN_cmp(t.get(), want) == 0;
  };
  if (BN_mul(t.get(), p, q, ctx.get()) != 1) return RsaKeyRejection::kUnexpectedError;
  if (BN_cmp(t.get(), n) != 0) return RsaKeyRejection::kInconsistentComponents;
  if (!BN_sub(p1.get(), p, BN_value_one()) || !BN_sub(q1.get(), q, BN_value_one()))
    return RsaKeyRejection::kUnexpectedError;
  // With p=11, q=5, e=3, d=27: dp=7 as 21 mod 10 is 1, dq=3 as 9 mod 4 is 1, qi=9 as 45 mod 11 is
  // 1. Multiplying d by one just reduces it: 27 mod 10 is 7. A dp of 17 would pass the first
  // check, since 51 mod 10 is 1, but fail the third because it is not reduced.
  const std::optional<bool> checks[] = {
      equals_mod(e, dp, p1.get(), BN_value_one()), equals_mod(e, dq, q1.get(), BN_value_one()),
      equals_mod(d, BN_value_one(), p1.get(), dp), equals_mod(d, BN_value_one(), q1.get(), dq),
      equals_mod(qi, q, p, BN_value_one())};
  for (const auto& ok : checks) {
    if (!ok) return RsaKeyRejection::kUnexpectedError;
    if (!*ok) return RsaKeyRejection::kInconsistentComponents;
  }
  return std::nullopt;
}

}  // namespace

RsaPublicBuild rsa_private_from_components(const RsaPrivateComponents& c) {
  if (auto why = check_public(c.n, c.e, {2048, 4096})) return {{}, why};
  const std::size_t bits = bit_length(c.n);
  // Within the 2048 to 4096 limits this admits 2048, 3072 and 4096 bits. Each prime is half of
  // that, hence a multiple of 512 bits, which is what the reason's name refers to.
  if (bits % 1024 != 0) return {{}, RsaKeyRejection::kPrivateModulusLenNotMultipleOf512Bits};
  // Both primes must have exactly half the modulus length. bit_length skips leading zeros, so
  // padded primes are measured by value.
  if (bit_length(c.p) != bits / 2 || bit_length(c.q) != bits / 2)
    return {{}, RsaKeyRejection::kInconsistentComponents};
  Bld bld(OSSL_PARAM_BLD_new());
  // The order of this table fixes the indexes used in the consistency check: 0 to 7 are n, e, d,
  // p, q, dp, dq and qi.
  const std::pair<const char*, ByteSpan> parts[] = {
      {OSSL_PKEY_PARAM_RSA_N, c.n},          {OSSL_PKEY_PARAM_RSA_E, c.e},
      {OSSL_PKEY_PARAM_RSA_D, c.d},          {OSSL_PKEY_PARAM_RSA_FACTOR1, c.p},
      {OSSL_PKEY_PARAM_RSA_FACTOR2, c.q},    {OSSL_PKEY_PARAM_RSA_EXPONENT1, c.dp},
      {OSSL_PKEY_PARAM_RSA_EXPONENT2, c.dq}, {OSSL_PKEY_PARAM_RSA_COEFFICIENT1, c.qi}};
  // Keeps the numbers alive past the loop: the builder refers to them until from_params runs, and
  // the consistency check reads them as well.
  std::vector<Bn> bns;
  if (!bld) return {{}, RsaKeyRejection::kUnexpectedError};
  for (const auto& [name, bytes] : parts) {
    if (bytes.empty()) return {{}, RsaKeyRejection::kInvalidComponent};
    Bn bn = bn_from(bytes);
    if (!bn || !OSSL_PARAM_BLD_push_BN(bld.get(), name, bn.get()))
      return {{}, RsaKeyRejection::kUnexpectedError};
    bns.push_back(std::move(bn));
  }
  if (auto why = rsa_components_consistent(bns[0].get(), bns[1].get(), bns[2].get(), bns[3].get(),
                                           bns[4].get(), bns[5].get(), bns[6].get(), bns[7].get()))
    return {{}, *why};
  Pkey key = from_params("RSA", bld.get(), EVP_PKEY_KEYPAIR);
  // The numbers have passed the checks by now, so OpenSSL's refusal to build the pair is reported
  // as inconsistent components, unlike the public case.
  if (!key) return {{}, RsaKeyRejection::kInconsistentComponents};
  return {std::move(key), std::nullopt};
}

std::size_t rsa_modulus_bytes(EVP_PKEY* key) {
  // For an RSA key this is the modulus length in bytes, 256 for 2048 bits, and so also the length
  // of a ciphertext or signature.
  return static_cast<std::size_t>(EVP_PKEY_get_size(key));
}

std::vector<std::uint8_t> rsa_modulus(EVP_PKEY* key) {
  return bn_param(key, OSSL_PKEY_PARAM_RSA_N);
}
std::vector<std::uint8_t> rsa_public_exponent(EVP_PKEY* key) {
  return bn_param(key, OSSL_PKEY_PARAM_RSA_E);
}

namespace {

// Sets up both directions of OAEP so that they agree on padding, hash and label. The padding mode
// goes first because the OAEP settings are accepted only under it. One hash serves both OAEP and
// its mask generation; a peer using different ones could not decrypt.
PkeyCtx oaep_ctx(EVP_PKEY* key, Hash hash, ByteSpan label, bool encrypt) {
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  if (!ctx) return {};
  if ((encrypt ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get())) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
      EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), md_of(hash)) != 1 ||
      EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), md_of(hash)) != 1)
    return {};
  if (!label.empty()) {
    // set0 takes ownership of the label when it succeeds, so it needs its own copy from OpenSSL's
    // allocator. On failure the ownership stays here, and the copy is freed. An empty label is
    // OAEP's default and needs no call.
    void* copy = OPENSSL_memdup(label.data(), label.size());
    if (copy == nullptr ||
        EVP_PKEY_CTX_set0_rsa_oaep_label(ctx.get(), copy, static_cast<int>(label.size())) != 1) {
      OPENSSL_free(copy);
      return {};
    }
  }
  return ctx;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> rsa_oaep_encrypt(EVP_PKEY* key, Hash hash,
                                                          ByteSpan plaintext, ByteSpan label) {
  PkeyCtx ctx = oaep_ctx(key, hash, label, true);
  if (!ctx) return std::nullopt;
  std::size_t len = 0;
  // The first call asks for the output size, the second encrypts. The plaintext can have at most k
  // - 2*hash - 2 bytes: 190 for a 2048-bit key with SHA-256. A longer one yields no value.
  if (EVP_PKEY_encrypt(ctx.get(), nullptr, &len, ptr(plaintext), plaintext.size()) != 1)
    return std::nullopt;
  std::vector<std::uint8_t> out(len);
  if (EVP_PKEY_encrypt(ctx.get(), out.data(), &len, ptr(plaintext), plaintext.size()) != 1)
    return std::nullopt;
  out.resize(len);
  return out;
}

std::optional<SecretBuffer> rsa_oaep_decrypt(EVP_PKEY* key, Hash hash, ByteSpan ciphertext,
                                             ByteSpan label) {
  const std::size_t k = rsa_modulus_bytes(key);
  // An RSA ciphertext is as long as the modulus, so other lengths are refused before any key
  // operation. The cap of 512 bytes corresponds to 4096 bits.
  if (ciphertext.size() != k || k > 512) return std::nullopt;
  PkeyCtx ctx = oaep_ctx(key, hash, label, false);
  if (!ctx) return std::nullopt;
  SecretBuffer out(k);
  std::size_t len = k;
  // The buffer has modulus size because the plaintext length is unknown until the padding is
  // removed; `len` then gives it. Failures here and above return the same empty result, so the
  // caller cannot learn the cause.
  if (EVP_PKEY_decrypt(ctx.get(), out.data(), &len, ciphertext.data(), ciphertext.size()) != 1)
    return std::nullopt;
  out.resize(len);
  return out;
}

// ---- P-256 ----

Pkey p256_key_from_private(ByteSpan d32, ByteSpan point65) {
  Bld bld(OSSL_PARAM_BLD_new());
  Bn d = bn_from(d32);
  if (!bld || !d ||
      !OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get()) ||
      !OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point65.data(),
                                        point65.size()))
    return {};
  Pkey key = from_params("EC", bld.get(), EVP_PKEY_KEYPAIR);
  if (!key) return {};
  // 0 < d < n, the point on the curve, and d*G equal to it.
  PkeyCtx check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  if (!check || EVP_PKEY_private_check(check.get()) != 1 ||
      EVP_PKEY_public_check(check.get()) != 1 || EVP_PKEY_pairwise_check(check.get()) != 1)
    return {};
  return key;
}

namespace {
// Shared by both curves, with `group` being OpenSSL's curve name. The explicit public check
// confirms that the point lies on the curve before the key is handed out; a refused point gives an
// empty key.
Pkey ec_public_from_point(const char* group, ByteSpan point) {
  Bld bld(OSSL_PARAM_BLD_new());
  if (!bld || point.empty() ||
      !OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, 0) ||
      !OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                        point.size()))
    return {};
  Pkey key = from_params("EC", bld.get(), EVP_PKEY_PUBLIC_KEY);
  if (!key) return {};
  PkeyCtx check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  if (!check || EVP_PKEY_public_check(check.get()) != 1) return {};
  return key;
}
}  // namespace

Pkey p256_public_from_point(ByteSpan point) { return ec_public_from_point("prime256v1", point); }
Pkey p384_public_from_point(ByteSpan point) { return ec_public_from_point("secp384r1", point); }

// Hashes the message with SHA-256, signs it and returns r and s as two 32-byte big-endian halves.
// OpenSSL delivers DER, whose integers vary in length, hence the conversion.
std::optional<std::array<std::uint8_t, 64>> ecdsa_p256_sign(EVP_PKEY* key, ByteSpan message) {
  MdCtx ctx(EVP_MD_CTX_new());
  std::size_t len = 0;
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, md_of(Hash::kSha256), nullptr, key) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &len, ptr(message), message.size()) != 1)
    return std::nullopt;
  // The first call reports an upper bound for the DER size. The second sets `len` to the true
  // length, which is the one to parse.
  std::vector<std::uint8_t> der(len);
  if (EVP_DigestSign(ctx.get(), der.data(), &len, ptr(message), message.size()) != 1)
    return std::nullopt;
  const unsigned char* p = der.data();
  ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(len));
  if (sig == nullptr) return std::nullopt;
  std::array<std::uint8_t, 64> out{};
  // Pads with zeros on the left, so a 31-byte r still fills 32 bytes. A number too large for 32
  // bytes makes the call fail, as can happen with a key on a bigger curve. r and s belong to
  // `sig`, which is therefore freed afterwards.
  const bool ok = BN_bn2binpad(ECDSA_SIG_get0_r(sig), out.data(), 32) == 32 &&
                  BN_bn2binpad(ECDSA_SIG_get0_s(sig), out.data() + 32, 32) == 32;
  ECDSA_SIG_free(sig);
  if (!ok) return std::nullopt;
  return out;
}

// Pins the format to 64 bytes and the hash to SHA-256; the general function would also take 96
// bytes and another hash.
bool ecdsa_p256_verify_fixed(EVP_PKEY* key, ByteSpan message, ByteSpan signature) {
  return signature.size() == 64 && ecdsa_verify_fixed(key, Hash::kSha256, message, signature);
}

// The reverse of the conversion in signing: splits the signature into r and s and encodes them as
// DER for OpenSSL. 64 bytes split into 32 and 32, 96 into 48 and 48. The curve comes from the key
// and is not derived from the length.
bool ecdsa_verify_fixed(EVP_PKEY* key, Hash hash, ByteSpan message, ByteSpan signature) {
  const std::size_t half = signature.size() / 2;
  if (signature.size() != 64 && signature.size() != 96) return false;
  ECDSA_SIG* sig = ECDSA_SIG_new();
  BIGNUM* r = BN_bin2bn(signature.data(), static_cast<int>(half), nullptr);
  BIGNUM* s = BN_bin2bn(signature.data() + half, static_cast<int>(half), nullptr);
  // ECDSA_SIG_set0 takes over r and s when it succeeds, after which freeing `sig` frees them too.
  // On this failure path they still belong to this function. The free calls accept null, so one
  // block covers each partial failure.
  if (sig == nullptr || r == nullptr || s == nullptr || ECDSA_SIG_set0(sig, r, s) != 1) {
    BN_free(r);
    BN_free(s);
    ECDSA_SIG_free(sig);
    return false;
  }
  unsigned char* der = nullptr;
  // With `der` null, OpenSSL allocates the buffer and the caller must release it, which is why
  // OPENSSL_free follows the verification whatever its outcome.
  const int der_len = i2d_ECDSA_SIG(sig, &der);
  ECDSA_SIG_free(sig);
  if (der_len <= 0) return false;
  MdCtx ctx(EVP_MD_CTX_new());
  const bool ok = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, md_of(hash), nullptr, key) == 1 &&
                  EVP_DigestVerify(ctx.get(), der, static_cast<std::size_t>(der_len), ptr(message),
                                   message.size()) == 1;
  OPENSSL_free(der);
  return ok;
}

// `digest` is the finished hash and is not hashed again. For EC keys `signature` is DER, not the
// fixed-width form used above.
bool verify_prehashed(EVP_PKEY* key, Hash hash, ByteSpan digest, ByteSpan signature) {
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1) return false;
  // RSA is verified with PKCS#1 v1.5 padding, which embeds the hash identifier, so `hash` must be
  // the one that made the digest. For other key types `hash` has no effect.
  if (EVP_PKEY_is_a(key, "RSA") &&
      (EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
       EVP_PKEY_CTX_set_signature_md(ctx.get(), md_of(hash)) != 1))
    return false;
  return EVP_PKEY_verify(ctx.get(), ptr(signature), signature.size(), ptr(digest), digest.size()) ==
         1;
}

// ---- X25519 ----

Pkey x25519_generate() {
  Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"));
  if (!key) internal_error("X25519 key generation failed");
  return key;
}

// The raw constructors read exactly 32 bytes, so another length is refused first. The public half
// is computed from the private key by OpenSSL.
Pkey x25519_from_private(ByteSpan private32) {
  if (private32.size() != 32) return {};
  return Pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, private32.data(), 32));
}

Pkey x25519_public(ByteSpan public32) {
  if (public32.size() != 32) return {};
  return Pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, public32.data(), 32));
}

// Works for a private or a public X25519 key. There is no error result: passing another key type
// ends in internal_error, so the caller must know what it holds.
std::array<std::uint8_t, 32> x25519_public_bytes(EVP_PKEY* key) {
  std::array<std::uint8_t, 32> out{};
  std::size_t len = out.size();
  if (EVP_PKEY_get_raw_public_key(key, out.data(), &len) != 1 || len != 32)
    internal_error("X25519 public key unavailable");
  return out;
}

// `own` must contain the private key; `peer` needs its public part only. The 32 bytes returned are
// the raw agreement result, with no key derivation applied.
std::optional<SecretBuffer> x25519_shared(EVP_PKEY* own, EVP_PKEY* peer) {
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, own, nullptr));
  std::size_t len = 32;
  SecretBuffer out(32);
  // OpenSSL refuses an all-zero result itself.
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
      EVP_PKEY_derive_set_peer(ctx.get(), peer) != 1 ||
      EVP_PKEY_derive(ctx.get(), out.data(), &len) != 1 || len != 32)
    return std::nullopt;
  return out;
}

// ---- Ed25519 ----

Pkey ed25519_from_seed(ByteSpan seed32) {
  if (seed32.size() != 32) return {};
  return Pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed32.data(), 32));
}

Pkey ed25519_public(ByteSpan public32) {
  if (public32.size() != 32) return {};
  return Pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public32.data(), 32));
}

std::array<std::uint8_t, 32> ed25519_public_bytes(EVP_PKEY* key) {
  std::array<std::uint8_t, 32> out{};
  std::size_t len = out.size();
  if (EVP_PKEY_get_raw_public_key(key, out.data(), &len) != 1 || len != 32)
    internal_error("Ed25519 public key unavailable");
  return out;
}

std::array<std::uint8_t, 64> ed25519_sign(EVP_PKEY* key, ByteSpan message) {
  std::array<std::uint8_t, 64> out{};
  MdCtx ctx(EVP_MD_CTX_new());
  std::size_t len = out.size();
  // The digest argument is null because Ed25519 hashes internally, and naming one would make the
  // init fail. It also needs the whole message at once, hence the one-shot call.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1 ||
      EVP_DigestSign(ctx.get(), out.data(), &len, ptr(message), message.size()) != 1 || len != 64)
    internal_error("Ed25519 signing failed");
  return out;
}

// A signature of the wrong length, a bad signature and a failed set-up all give false. The length
// is left to OpenSSL, and ptr() covers an empty signature or message.
bool ed25519_verify(EVP_PKEY* key, ByteSpan message, ByteSpan signature) {
  MdCtx ctx(EVP_MD_CTX_new());
  return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key) == 1 &&
         EVP_DigestVerify(ctx.get(), ptr(signature), signature.size(), ptr(message),
                          message.size()) == 1;
}

}  // namespace qv::crypto::internal
