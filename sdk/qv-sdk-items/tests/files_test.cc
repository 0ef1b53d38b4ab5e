/*
 * Uploads and downloads file content through a Served account whose sender answers registered
 * request lines and records what was sent. An upload encrypts the content, posts it and returns
 * attributes that combine the server's file id and signing key with the encryption key. A download
 * needs those attributes to choose the path, decrypt the content and check its hash. The download
 * tests therefore start with uploaded() and serve the recorded request body back as the stored
 * file.
 */
#include "qv/item_ops/files.h"

#include <gtest/gtest.h>

#include "seeded_account.h"

namespace qv::item_ops {
namespace {

using item_api::to_text;
using testing::Served;

constexpr std::string_view kUploadLine = "POST /api/v3/file";
constexpr std::string_view kFileKey =
    R"({"fileId":"ffffffffffffffffffffffffff","signingKey":{"kty":"oct","kid":"kkkkkkkkkkkkkkkkkkkkkkkkkk","k":"c2lnbmluZy1rZXktYnl0ZXMtMzItbG9uZy0wMTIzNDU"}})";

// A missing header comes back as visible text, so a comparison fails with a readable value and
// end() is not dereferenced.
std::string header(const k7::K7Request& r, const std::string& name) {
  auto it = r.request.headers.find(name);
  return it == r.request.headers.end() ? "<none>" : it->second;
}

TEST(UploadFile, SendsTheEncryptedBytesAndKeepsTheServersIdAndKey) {
  Served s;
  s.sender->on(std::string(kUploadLine), std::string(kFileKey));
  auto attrs = item_api_upload_file(SecretBuffer(std::string_view("hello")), *s.api, "a.txt");
  ASSERT_TRUE(attrs) << to_text(attrs.error());
  EXPECT_EQ(attrs->document_id->view(), "ffffffffffffffffffffffffff");
  ASSERT_TRUE(attrs->signing_key);
  EXPECT_EQ(attrs->signing_key->kid.as_str(), "kkkkkkkkkkkkkkkkkkkkkkkkkk");
  // The "k" text in kFileKey is 43 base64 characters without padding: ten groups of four give 30
  // bytes and the last three characters give 2.
  EXPECT_EQ(attrs->signing_key->key.size(), 32u);
  EXPECT_TRUE(attrs->encryption_key);
  const auto sent = s.sender->sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(header(sent[0], "content-type"), "application/octet-stream");
  // The body is 16 bytes longer than the content, so the 5 bytes of "hello" are sent as 21. The
  // header, the body and encrypted_size must agree on that length.
  EXPECT_EQ(header(sent[0], "content-length"), "21");
  EXPECT_EQ(sent[0].request.body.size(), 21u);
  EXPECT_EQ(attrs->encrypted_size, 21u);
}

TEST(UploadFile, RefusedBeforeAnythingIsSent) {
  struct Case {
    std::size_t size;
    std::string name;
    std::string message;
  };
  // Each case breaks one rule: 3 bytes are well within the limit, so the empty name alone causes
  // the second refusal.
  const Case cases[] = {
      {kMaxFileSize + 1, "big.bin", "cannot upload or download files larger than 50MB"},
      {3, "", "cannot upload files without a name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Served s;
    // The route would answer, so a skipped check shows up as a successful upload and a recorded
    // line.
    s.sender->on(std::string(kUploadLine), std::string(kFileKey));
    auto attrs = item_api_upload_file(SecretBuffer(c.size), *s.api, c.name);
    ASSERT_FALSE(attrs);
    EXPECT_EQ(to_text(attrs.error()), c.message);
    EXPECT_TRUE(s.sender->lines().empty());
  }
}

TEST(UploadFile, ExactlyTheLimitIsSent) {
  Served s;
  s.sender->on(std::string(kUploadLine), std::string(kFileKey));
  auto attrs = item_api_upload_file(SecretBuffer(kMaxFileSize), *s.api, "big.bin");
  ASSERT_TRUE(attrs) << to_text(attrs.error());
  EXPECT_EQ(attrs->unencrypted_size, kMaxFileSize);
  // The limit applies to the content before encryption: 50000016 bytes sent are 16 more than the
  // 50000000 of content.
  EXPECT_EQ(header(s.sender->sent().at(0), "content-length"), "50000016");
}

TEST(UploadFile, AnswerFailures) {
  struct Case {
    const char* name;
    std::string answer;  // empty: the request fails with 404
    std::string message;
  };
  // In the last case the JSON itself can be read. The failure comes later, when the signing key is
  // converted, which is why the message can name its kid "k".
  const Case cases[] = {
      {"not found", "", "file couldn't be found"},
      {"no signing key", R"({"fileId":"f"})",
       "when deserializing HTTP responses into the corresponding types in authenticated requests: "
       "<redacted json data error>"},
      {"key without bytes", R"({"fileId":"f","signingKey":{"kty":"oct","kid":"k"}})",
       "can't convert to signing key: SymmetricKeyBadFields(Uuid(k))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Served s;
    // With no answer registered for the line, the sender replies 404.
    if (!c.answer.empty()) s.sender->on(std::string(kUploadLine), c.answer);
    auto attrs = item_api_upload_file(SecretBuffer(std::string_view("x")), *s.api, "x");
    ASSERT_FALSE(attrs);
    EXPECT_EQ(to_text(attrs.error()), c.message);
  }
}

// Leaves one request recorded, which is why callers find the ciphertext at sent().at(0). value()
// relies on the upload having succeeded.
model_item::DocumentAttributes uploaded(Served& s, std::string_view content) {
  s.sender->on(std::string(kUploadLine), std::string(kFileKey));
  return item_api_upload_file(SecretBuffer(content), *s.api, "a.txt").value();
}

TEST(DownloadFile, PathByTheSigningKeyAndTheBodyBounded) {
  Served s;
  model_item::DocumentAttributes attrs = uploaded(s, "hello");
  const std::string stored(k7_routes::text_of(s.sender->sent().at(0).request.body));
  const std::string long_line =
      "GET "
      "/api/v2/file/vvvvvvvvvvvvvvvvvvvvvvvvvv/iiiiiiiiiiiiiiiiiiiiiiiiii/"
      "ffffffffffffffffffffffffff";
  const std::string short_line = "GET /api/v3/file/ffffffffffffffffffffffffff";
  s.sender->on(long_line, stored);
  s.sender->on(short_line, stored);
  // The same file is fetched twice. With a signing key the path carries the vault, item and file
  // ids; without one it carries the file id alone.
  for (bool signed_file : {true, false}) {
    SCOPED_TRACE(signed_file);
    model_item::DocumentAttributes a = attrs;
    if (!signed_file) a.signing_key.reset();
    auto content =
        item_api_download_file(*s.api, a, SharedString::copy_of("vvvvvvvvvvvvvvvvvvvvvvvvvv"),
                               SharedString::copy_of("iiiiiiiiiiiiiiiiiiiiiiiiii"));
    ASSERT_TRUE(content) << to_text(content.error());
    EXPECT_EQ(content->view(), "hello");
    const k7::K7Request last = s.sender->sent().back();
    EXPECT_EQ(testing::RoutedSender::line_of(last), signed_file ? long_line : short_line);
    EXPECT_EQ(header(last, "accept"), "application/octet-stream, application/json");
    // The answer is ciphertext, so it is bounded by the encrypted limit and not by the smaller
    // content limit.
    EXPECT_EQ(last.max_response_bytes, kMaxEncryptedFileSize);
  }
}

TEST(DownloadFile, Refusals) {
  Served s;
  model_item::DocumentAttributes attrs = uploaded(s, "hello");
  const std::string stored(k7_routes::text_of(s.sender->sent().at(0).request.body));
  s.sender->on("GET /api/v3/file/ffffffffffffffffffffffffff", stored);
  // Without a signing key the downloads use the short path served above, so the vault and item ids
  // passed below do not matter for routing.
  attrs.signing_key.reset();
  struct Case {
    const char* name;
    std::function<void(model_item::DocumentAttributes&)> change;
    std::string message;
    bool requested;
  };
  // Each case changes one attribute. Size and document id are checked before the request; a
  // missing encryption key or a hash with one flipped bit is reported after it, although the
  // stored bytes are intact.
  const Case cases[] = {
      {"too large", [](auto& a) { a.unencrypted_size = kMaxFileSize + 1; },
       "cannot upload or download files larger than 50MB", false},
      {"no document id", [](auto& a) { a.document_id.reset(); }, "file uuid not found", false},
      {"unknown file", [](auto& a) { a.document_id = SharedString::copy_of("gone"); },
       "file couldn't be found", true},
      {"no key", [](auto& a) { a.encryption_key.reset(); }, "missing file encryption key", true},
      {"hash differs", [](auto& a) { a.integrity_hash->at(0) ^= 1; },
       "error decrypting file: DecryptionHashMismatch", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_item::DocumentAttributes a = attrs;
    c.change(a);
    // The upload and earlier cases are already recorded, so the test looks for growth of the list,
    // not for an empty one.
    const std::size_t before = s.sender->lines().size();
    auto content =
        item_api_download_file(*s.api, a, SharedString::copy_of("v"), SharedString::copy_of("i"));
    ASSERT_FALSE(content);
    EXPECT_EQ(to_text(content.error()), c.message);
    EXPECT_EQ(s.sender->lines().size() > before, c.requested);
  }
}

}  // namespace
}  // namespace qv::item_ops
