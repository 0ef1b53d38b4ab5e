/*
 * Implements SHA-256 and one-piece AES-256-GCM on OpenSSL's EVP interface. Sealing and opening
 * both take a keyed context from one helper, feed the data through in bounded pieces and finish
 * with the tag. On failure neither leaves partial output with the caller.
 */
#include "src/gcm.h"

#include <openssl/evp.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace qv::item_files::internal {
namespace {

constexpr std::size_t kTagBytes = 16;

struct CtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

// A context keyed for one direction, with the nonce length set first.
Ctx start(ByteSpan key, ByteSpan nonce, bool encrypt) {
  // Other sizes are refused up front, because OpenSSL reads the key and nonce through bare
  // pointers without knowing their lengths.
  if (key.size() != 32 || (nonce.size() != 12 && nonce.size() != 16)) return nullptr;
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return nullptr;
  const int enc = encrypt ? 1 : 0;
  // The cipher is chosen first, since the nonce length can only be set on a context that has one.
  // Key and nonce follow last: read earlier, a 16-byte nonce would be taken at GCM's default of 12
  // bytes.
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, enc) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1 ||
      EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data(), enc) != 1)
    return nullptr;
  return ctx;
}

// EVP counts in int; files are fed in pieces that fit one.
constexpr std::size_t kPiece = std::size_t{1} << 30;

}  // namespace

std::array<std::uint8_t, 32> sha256(ByteSpan data) {
  std::array<std::uint8_t, 32> out{};
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha256(), nullptr);
  return out;
}

bool aes256_gcm_seal(ByteSpan key, ByteSpan nonce, ByteSpan plaintext, std::vector<std::uint8_t>& out) {
  Ctx ctx = start(key, nonce, true);
  if (!ctx) return false;
  const std::size_t base = out.size();
  out.resize(base + plaintext.size() + kTagBytes);
  // Taken after the resize, which may move the buffer.
  std::uint8_t* dst = out.data() + base;
  for (std::size_t done = 0; done < plaintext.size();) {
    // 2.5 GiB goes through as pieces of 1, 1 and 0.5 GiB. Empty input skips the loop and yields
    // just the tag.
    const std::size_t n = std::min(kPiece, plaintext.size() - done);
    int got = 0;
    if (EVP_EncryptUpdate(ctx.get(), dst, &got, plaintext.data() + done, static_cast<int>(n)) != 1) {
      out.resize(base);
      return false;
    }
    dst += got;
    done += n;
  }
  int tail = 0;
  // The tag exists only once the final call has run; GCM writes no further ciphertext there.
  if (EVP_EncryptFinal_ex(ctx.get(), dst, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, out.data() + base + plaintext.size()) != 1) {
    out.resize(base);
    return false;
  }
  return true;
}

bool aes256_gcm_open(ByteSpan key, ByteSpan nonce, ByteSpan sealed, SecretBuffer& out) {
  // Also keeps the subtraction below from wrapping around.
  if (sealed.size() < kTagBytes) return false;
  Ctx ctx = start(key, nonce, false);
  if (!ctx) return false;
  const std::size_t body = sealed.size() - kTagBytes;
  // Decrypted pieces are unverified until the final call accepts the tag, so they stay in this
  // local buffer and `out` is untouched on failure.
  SecretBuffer plain(body);
  std::uint8_t* dst = plain.data();
  for (std::size_t done = 0; done < body;) {
    const std::size_t n = std::min(kPiece, body - done);
    int got = 0;
    if (EVP_DecryptUpdate(ctx.get(), dst, &got, sealed.data() + done, static_cast<int>(n)) != 1) return false;
    dst += got;
    done += n;
  }
  std::array<std::uint8_t, kTagBytes> tag{};
  std::copy(sealed.begin() + static_cast<std::ptrdiff_t>(body), sealed.end(), tag.begin());
  int tail = 0;
  // The expected tag must be set before the final call, which compares it.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), dst, &tail) != 1)
    return false;  // `plain` is wiped as it goes
  out = std::move(plain);
  return true;
}

}  // namespace qv::item_files::internal
