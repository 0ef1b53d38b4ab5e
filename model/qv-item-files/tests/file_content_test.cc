/*
 * Runs file encryption and decryption together: round trips, the order in which decryption checks
 * its inputs, and fixed known answers. Most tests seal a small file first, then change one thing
 * in the bytes or a copy of the attributes, so that a given check is the one that responds.
 */
#include "qv/item_files/file_content.h"

#include <gtest/gtest.h>

#include "qv/encoding/encoding.h"

namespace qv::item_files {
namespace {

using model_item::DocumentAttributes;
using model_item::EncryptionKey;
using model_item::SecretBytes;

std::vector<std::uint8_t> hex(std::string_view text) { return encoding::hex_decode(text).value(); }

SecretBuffer text_buffer(std::string_view text) { return SecretBuffer(text); }

std::string content_text(const Result<std::optional<SecretBuffer>, crypto::CryptoError>& r) {
  EXPECT_TRUE(r.has_value());
  if (!r || !*r) return "<none>";
  return std::string((*r)->view());
}

TEST(FileContent, EncryptsWithAFreshKeyAndDecryptsBack) {
  auto sealed = encrypt_file_for_upload("scan.pdf", text_buffer("hello"));
  ASSERT_TRUE(sealed.has_value());
  const DocumentAttributes& a = sealed->attributes;
  EXPECT_EQ(a.file_name, "scan.pdf");
  EXPECT_EQ(a.document_id, std::nullopt);
  EXPECT_EQ(a.signing_key, std::nullopt);
  EXPECT_EQ(a.unencrypted_size, 5u);
  // Five content bytes plus the 16-byte tag; GCM adds no padding.
  EXPECT_EQ(a.encrypted_size, 5u + 16u);
  EXPECT_EQ(sealed->encrypted.size(), 5u + 16u);
  ASSERT_TRUE(a.integrity_hash.has_value());
  EXPECT_EQ(a.integrity_hash->size(), 32u);
  EXPECT_EQ(a.nonce.size(), 12u);
  ASSERT_TRUE(a.encryption_key.has_value());
  EXPECT_EQ(a.encryption_key->key.size(), 32u);
  EXPECT_EQ(a.encryption_key->kid.as_str().size(), 26u);

  auto other = encrypt_file_for_upload("scan.pdf", text_buffer("hello"));
  ASSERT_TRUE(other.has_value());
  // The same name and content must still get their own nonce and key.
  EXPECT_NE(other->attributes.nonce, a.nonce);
  EXPECT_NE(other->attributes.encryption_key, a.encryption_key);

  EXPECT_EQ(content_text(decrypt_file_content(a, sealed->encrypted)), "hello");
}

// The tag is present even with no content, so the 16 sealed bytes are not taken for the empty
// input that gives none.
TEST(FileContent, AnEmptyFileStillHasATagAndAHash) {
  auto sealed = encrypt_file_for_upload("empty", SecretBuffer());
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(sealed->attributes.unencrypted_size, 0u);
  EXPECT_EQ(sealed->attributes.encrypted_size, 16u);
  EXPECT_TRUE(sealed->attributes.integrity_hash.has_value());
  EXPECT_EQ(content_text(decrypt_file_content(sealed->attributes, sealed->encrypted)), "");
}

TEST(FileContent, TheHashIsCheckedBeforeDecrypting) {
  auto sealed = encrypt_file_for_upload("f", text_buffer("content"));
  ASSERT_TRUE(sealed.has_value());
  std::vector<std::uint8_t> altered = sealed->encrypted;
  // One flipped bit leaves the length as it was, so only the digest can tell.
  altered[0] ^= 1;
  auto r = decrypt_file_content(sealed->attributes, altered);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), crypto::CryptoError::Kind::kDecryptionHashMismatch);
  EXPECT_EQ(r.error().to_string(), "DecryptionHashMismatch");

  // Without a hash the cipher itself refuses the altered bytes.
  DocumentAttributes no_hash = sealed->attributes;
  // The unaltered bytes must still open without a hash, which shows that the failure after it
  // comes from the alteration.
  no_hash.integrity_hash.reset();
  EXPECT_EQ(content_text(decrypt_file_content(no_hash, sealed->encrypted)), "content");
  r = decrypt_file_content(no_hash, altered);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), "GcmFailedToDecrypt");
  no_hash.integrity_hash = model_item::Bytes();  // an empty hash is no hash
  EXPECT_EQ(content_text(decrypt_file_content(no_hash, sealed->encrypted)), "content");
}

TEST(FileContent, NothingToDecrypt) {
  auto sealed = encrypt_file_for_upload("f", text_buffer("content"));
  ASSERT_TRUE(sealed.has_value());
  // The recorded hash would not match empty bytes, so getting none shows that emptiness is looked
  // at first.
  EXPECT_EQ(content_text(decrypt_file_content(sealed->attributes, {})), "<none>");
  DocumentAttributes no_key = sealed->attributes;
  // The hash still matches here; only the missing key leads to none.
  no_key.encryption_key.reset();
  EXPECT_EQ(content_text(decrypt_file_content(no_key, sealed->encrypted)), "<none>");
  DocumentAttributes bad_nonce = sealed->attributes;
  // Hash and key are intact, so the nonce length, neither 12 nor 16, is what fails, and the error
  // carries it.
  bad_nonce.nonce.resize(15);
  auto r = decrypt_file_content(bad_nonce, sealed->encrypted);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), "GcmBadNonceLen(15)");
}

// Known answers: the GCM specification's test case 14 (12-byte nonce) and
// Wycheproof aes_gcm_test.json tcId 240 (16-byte initialization vector).
TEST(FileContent, DecryptsKnownAnswersWithBothNonceLengths) {
  // All fields are hex, and `sealed` is the ciphertext with the tag appended. In the second case
  // that is 40 bytes of ciphertext and 16 of tag, 112 digits in all.
  struct Case {
    const char* key;
    const char* nonce;
    const char* sealed;
    const char* plain;
  };
  const Case kCases[] = {
      {"0000000000000000000000000000000000000000000000000000000000000000",
       "000000000000000000000000",
       "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919",
       "00000000000000000000000000000000"},
      {"00112233445566778899aabbccddeeff102132435465768798a9bacbdcedfe0f",
       "5c2ea9b695fcf6e264b96074d6bfa572",
       "28e1c5232f4ee8161dbe4c036309e0b3254e9212bef0a93431ce5e5604c8f6a73c18a3183018b770"
       "d5808a1bd11a01129bf3c6919aff2339",
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nonce);
    // No integrity hash is set, so the tag alone vouches for the bytes.
    DocumentAttributes a;
    a.nonce = hex(c.nonce);
    a.encryption_key = EncryptionKey{crypto::Kid::from_str("k"), SecretBytes(hex(c.key))};
    auto r = decrypt_file_content(a, hex(c.sealed));
    // Both levels are asserted because the content is read through both on the next line.
    ASSERT_TRUE(r.has_value() && r->has_value());
    EXPECT_EQ(encoding::hex_encode_lower((*r)->bytes()), c.plain);
  }
}

}  // namespace
}  // namespace qv::item_files
