/*
 * Signs and verifies tokens by rebuilding one byte string on both sides: pre_auth_encode frames
 * header, message, footer and implicit assertion, and the Ed25519 signature covers the result.
 * Signing appends the signature to the message and encodes both as one base64url part.
 * Verification splits and decodes the token, compares the footer, cuts the signature off the end
 * and returns the message only after the signature has passed. The functions keep no state between
 * calls; failures come back as PasetoError values.
 */
#include "qv/paseto/paseto.h"

#include <array>
#include <string>

#include "qv/crypto/internal/primitives.h"
#include "qv/encoding/encoding.h"

namespace qv::paseto {

namespace {

constexpr std::string_view kHeader = "v4.public.";
constexpr size_t kSignatureSize = 64;

// Writes the low byte first, after clearing bit 63. For example, 258 becomes the bytes 02 01
// followed by six zero bytes.
void append_le64(std::string& out, uint64_t n) {
  n &= ~(uint64_t{1} << 63);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
}

std::string_view text_of(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::string_view to_text(PasetoError e) {
  switch (e) {
    case PasetoError::kInvalidKey:
      return "invalid key";
    case PasetoError::kInvalidToken:
      return "invalid token";
    case PasetoError::kFooterMismatch:
      return "footer mismatch";
    case PasetoError::kInvalidSignature:
      return "invalid signature";
  }
  return "invalid token";
}

Result<std::array<std::uint8_t, 32>, PasetoError> ed25519_public_from_seed(ByteView seed) {
  crypto::internal::Pkey key = crypto::internal::ed25519_from_seed(seed);
  if (!key) return Err(PasetoError::kInvalidKey);
  return crypto::internal::ed25519_public_bytes(key.get());
}

std::string pre_auth_encode(std::initializer_list<std::string_view> pieces) {
  // Eight bytes for the count, then eight for the length of each piece plus its text: the pieces
  // "ab" and "" need 8 + 10 + 8 = 26 bytes. The length in front of each piece keeps "ab", "c"
  // distinct from "a", "bc".
  size_t size = 8;
  for (std::string_view p : pieces) size += 8 + p.size();
  std::string out;
  out.reserve(size);
  append_le64(out, pieces.size());
  for (std::string_view p : pieces) {
    append_le64(out, p.size());
    out.append(p);
  }
  return out;
}

Result<std::string, PasetoError> v4_public_sign(ByteView secret_key, std::string_view message,
                                                std::string_view footer,
                                                std::string_view implicit_assertion) {
  if (secret_key.size() != 64) return Err(PasetoError::kInvalidKey);
  crypto::internal::Pkey key = crypto::internal::ed25519_from_seed(secret_key.first(32));
  if (!key) return Err(PasetoError::kInvalidKey);
  const auto pub = crypto::internal::ed25519_public_bytes(key.get());
  // The key object comes from the seed alone, so a wrong second half would otherwise go unnoticed
  // here. The size check above guarantees that exactly 32 bytes remain to compare.
  if (!constant_time_equal(pub, secret_key.subspan(32))) return Err(PasetoError::kInvalidKey);

  const std::string m2 = pre_auth_encode({kHeader, message, footer, implicit_assertion});
  const auto sig = crypto::internal::ed25519_sign(key.get(), crypto::internal::as_bytes(m2));

  std::string body;
  body.reserve(message.size() + sig.size());
  // The signature goes last because verification finds it by counting 64 bytes back from the end.
  body.append(message);
  body.append(text_of(sig));
  std::string token(kHeader);
  token += encoding::base64url_encode_nopad(encoding::bytes_of(body));
  if (!footer.empty()) {
    token += '.';
    token += encoding::base64url_encode_nopad(encoding::bytes_of(footer));
  }
  return token;
}

Result<std::string, PasetoError> v4_public_verify(std::string_view token, ByteView public_key,
                                                  std::string_view footer,
                                                  std::string_view implicit_assertion) {
  if (public_key.size() != 32) return Err(PasetoError::kInvalidKey);
  if (!token.starts_with(kHeader)) return Err(PasetoError::kInvalidToken);
  std::string_view rest = token.substr(kHeader.size());
  std::string_view body_text = rest;
  std::string found_footer;
  if (const size_t dot = rest.find('.'); dot != std::string_view::npos) {
    body_text = rest.substr(0, dot);
    auto f = encoding::base64url_decode(rest.substr(dot + 1));
    // An empty footer is never written, so a trailing "." is malformed.
    if (!f || f->empty()) return Err(PasetoError::kInvalidToken);
    found_footer.assign(f->begin(), f->end());
  }
  if (body_text.find('=') != std::string_view::npos) return Err(PasetoError::kInvalidToken);
  auto body = encoding::base64url_decode(body_text);
  // A body of exactly 64 bytes stands for an empty message; a shorter one would make the
  // subtraction for n below wrap around.
  if (!body || body->size() < kSignatureSize) return Err(PasetoError::kInvalidToken);
  if (!constant_time_equal(encoding::bytes_of(found_footer), encoding::bytes_of(footer)))
    return Err(PasetoError::kFooterMismatch);

  const size_t n = body->size() - kSignatureSize;
  std::string message(reinterpret_cast<const char*>(body->data()), n);
  crypto::internal::Pkey key = crypto::internal::ed25519_public(public_key);
  if (!key) return Err(PasetoError::kInvalidKey);
  // The footer argument equals the decoded one by now, so either would give the same bytes.
  const std::string m2 = pre_auth_encode({kHeader, message, footer, implicit_assertion});
  if (!crypto::internal::ed25519_verify(key.get(), crypto::internal::as_bytes(m2),
                                        ByteView(body->data() + n, kSignatureSize)))
    return Err(PasetoError::kInvalidSignature);
  return message;
}

}  // namespace qv::paseto
