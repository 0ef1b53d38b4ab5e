/*
 * Runs items through the vault and share conversions with real keys, then decrypts the results and
 * compares the exact JSON text. The fixture supplies a keychain that holds one vault key, and
 * stored_item() supplies an item read from documents, so its history entry and login field start
 * out with stored positions. Other tests cover a category code the model does not know, a vault
 * missing from the keychain, and the text form of each error kind listed in the last table.
 */
#include "qv/item_format/core_vault_item.h"

#include <gtest/gtest.h>

#include <regex>

#include "qv/crypto_fixtures/key_hierarchy.h"
#include "qv/model_item/documents.h"

namespace qv::item_format {
namespace {

using namespace qv::model_item;

constexpr std::string_view kVault = "vault-1";

// EXPECT_TRUE only records the failure and lets the test go on, so an empty object stands in for a
// document that did not parse.
json::Value parse(std::string_view text) {
  auto doc = parse_document(text);
  EXPECT_TRUE(doc.has_value()) << text;
  return doc ? std::move(*doc) : json::Value::object();
}

// `h` must be declared before `chain`: members are initialised in declaration order, and
// make_chain() already uses `h`.
struct Fixture {
  crypto_fixtures::KeyHierarchy h;
  crypto::Keychain chain = make_chain();

  crypto::Keychain make_chain() {
    std::string primary = h.add_keyset("mp");
    crypto::SymmetricKey vault = h.add_vault_key(kVault, primary);
    crypto::Keychain out = crypto::Keychain::from_keysets(h.unlock_key(), h.records()).value();
    // Registers the vault key under kVault, the id that open() decrypts with and that the tests
    // pass as key id. Another id, such as "other", is reported as an unknown vault.
    out.register_vault_key(kVault, std::move(vault));
    return out;
  }
  // Returns a string of its own, because the view points into a decrypted buffer that is gone once
  // the call ends.
  std::string open(const crypto::JweB& record) const {
    return std::string(chain.decrypt_jweb(record, kVault).value().view());
  }
};

// The code is a parameter so that a test can choose a known category or an unknown one. The
// metadata values differ from one another, so a mix-up such as created_at with updated_at would
// show.
ModelItem stored_item(std::string_view code) {
  ModelItem item;
  item.id = shared_str_from_str("item-1");
  item.category = parse_item_category_code(code);
  item.created_at = 10;
  item.updated_at = 20;
  item.version = 3;
  item.state = ItemState::kArchived;
  item.overview = item_overview_from_json_map(
      parse(R"({"title":"T","ainfo":"","icons":{"detail":{"nonce":"AAAAAAAAAAAAAAAA"}}})"),
      "item-1");
  item.details = item_details_from_json_map(parse(
      R"({"passwordHistory":[{"value":"old","time":2}],)"
      R"("fields":[{"value":"ann","id":"u","name":"u","type":"T","designation":"username"}]})"));
  return item;
}

TEST(CoreVaultItem, WritesEncryptsAndCarriesTheMetadata) {
  Fixture f;
  ModelItem item = stored_item("001");
  item.favorite = true;
  // Kept for the comparison after the conversion, which shows that only a copy was changed.
  const ModelItem before = item;
  auto core = core_vault_item_from_model_item(f.chain, shared_str_from_str("acct"),
                                              shared_str_from_str(kVault), item);
  ASSERT_TRUE(core.has_value()) << core.error().to_string();
  EXPECT_EQ(item, before);
  EXPECT_EQ(core->overview,
            R"({"title":"T","ainfo":"","icons":{"detail":{"nonce":"AAAAAAAAAAAAAAAA"}}})");
  // Checks the effect of shrink_to_fit(). This text is longer than a string's built-in buffer; a
  // very short one would report that buffer's size as its capacity and fail here.
  EXPECT_EQ(core->overview.capacity(), core->overview.size());
  // Had the stored positions survived the copy, the history entry and the login field would be
  // absent from this text.
  EXPECT_EQ(
      f.open(core->enc_details),
      R"({"passwordHistory":[{"value":"old","time":2}],)"
      R"("fields":[{"value":"ann","id":"u","name":"u","type":"T","designation":"username"}]})");
  EXPECT_EQ(core->favorite_index, 1u);
  EXPECT_EQ(core->created_at, 10);
  EXPECT_EQ(core->updated_at, 20);
  EXPECT_EQ(core->account.view(), "acct");
  EXPECT_EQ(core->key_id.view(), kVault);
  EXPECT_EQ(core->item_id.view(), "item-1");
  EXPECT_EQ(core->template_code.view(), "001");
  EXPECT_EQ(core->state, ItemState::kArchived);

  // From here on `core` is moved from, so its fields have to be checked above this line.
  auto blob = database_blob_from_core_vault_item(std::move(*core), f.chain);
  ASSERT_TRUE(blob.has_value()) << blob.error().to_string();
  EXPECT_EQ(f.open(blob->enc_overview),
            R"({"title":"T","ainfo":"","icons":{"detail":{"nonce":"AAAAAAAAAAAAAAAA"}}})");
  VaultItemBlob record = vault_item_blob_from_database_blob(std::move(*blob));
  EXPECT_TRUE(record.favorite);
  EXPECT_EQ(record.category, parse_item_category_code("001"));
  EXPECT_EQ(record.item_id.view(), "item-1");
  EXPECT_EQ(record.state, ItemState::kArchived);
}

// Follows the code "XYZ" through all three records: it is parsed to an unknown category, written
// as template code, and parsed again without losing its text. The item is not a favorite, which
// also covers index 0.
TEST(CoreVaultItem, AnUnknownCategoryCodeTravelsAsItsOwnText) {
  Fixture f;
  auto core = core_vault_item_from_model_item(f.chain, shared_str_from_str("a"),
                                              shared_str_from_str(kVault), stored_item("XYZ"));
  ASSERT_TRUE(core.has_value());
  EXPECT_EQ(core->favorite_index, 0u);
  EXPECT_EQ(core->template_code.view(), "XYZ");
  auto blob = database_blob_from_core_vault_item(std::move(*core), f.chain);
  ASSERT_TRUE(blob.has_value());
  VaultItemBlob record = vault_item_blob_from_database_blob(std::move(*blob));
  EXPECT_FALSE(record.favorite);
  EXPECT_EQ(record.category.kind(), ModelItemCategory::Kind::kUnknown);
  EXPECT_EQ(item_category_code_text(record.category).view(), "XYZ");
}

TEST(CoreVaultItem, AVaultTheKeychainDoesNotHoldFails) {
  Fixture f;
  auto core = core_vault_item_from_model_item(f.chain, shared_str_from_str("a"),
                                              shared_str_from_str("other"), stored_item("001"));
  ASSERT_FALSE(core.has_value());
  EXPECT_EQ(core.error().kind(), ItemFormatError::Kind::kKeychain);
  // Raised in the conversion's own source: its line number there reads N.
  const std::string text = std::regex_replace(
      core.error().to_string(), std::regex(R"(^Keychain\(core_vault_item\.cc:[0-9]+,)"),
      "Keychain(core_vault_item.cc:N,");
  EXPECT_EQ(text, "Keychain(core_vault_item.cc:N, UnknownVault(other))");
}

TEST(ShareConversion, EncryptsTheShareCopyWithTheShareKey) {
  ModelItem item = stored_item("001");
  auto keys = crypto::ItemShareKeys::generate();
  ASSERT_TRUE(keys.has_value());
  // Key, token and uuid are copied now because `keys` is moved into the conversion. The key is
  // needed afterwards to decrypt, the other two to show that they come back unchanged.
  const crypto::SymmetricKey key = keys->key;
  const std::string token = keys->token;
  const std::string uuid(keys->uuid.view());
  auto share = convert_item_format(item, std::move(*keys), false);
  ASSERT_TRUE(share.has_value()) << share.error().to_string();
  EXPECT_EQ(share->token, token);
  EXPECT_EQ(share->uuid.view(), uuid);
  // The "icons" member of the stored overview is missing because the share copy drops the custom
  // icon.
  EXPECT_EQ(std::string(key.decrypt_jweb(share->enc_overview).value().view()),
            R"({"title":"T","ainfo":""})");
  // No password history; the login field read from the stored details is kept.
  EXPECT_EQ(
      std::string(key.decrypt_jweb(share->enc_details).value().view()),
      R"({"fields":[{"value":"ann","id":"u","name":"u","type":"T","designation":"username"}]})");
}

TEST(ItemFormatError, TextsCarryTheLocationFirst) {
  const json::Error bad(json::ErrorCode::kExpectedSomeValue, 1, 1);
  // One location is taken for all cases and its line is turned into text at run time, so the
  // expected strings stay right when lines shift. Passing `at` explicitly makes the errors report
  // this place.
  const auto at = std::source_location::current();
  const std::string line = std::to_string(at.line());
  const struct {
    ItemFormatError error;
    std::string text;
  } cases[] = {
      {ItemFormatError::crypto(crypto::CryptoError(crypto::CryptoError::Kind::kGcmFailedToEncrypt),
                               at),
       "Crypto(core_vault_item_test.cc:" + line + ", GcmFailedToEncrypt)"},
      {ItemFormatError::jweb({crypto::JweBError::Kind::kBadEncoding, bad}, at),
       "JweB(core_vault_item_test.cc:" + line +
           ", BadEncoding(expected value at line 1 column 1))"},
      {ItemFormatError::json_encoding(at), "JsonEncoding(core_vault_item_test.cc:" + line + ")"},
      {ItemFormatError::logic("no vault key id", at),
       "Logic(core_vault_item_test.cc:" + line + ", no vault key id)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.text);
}

}  // namespace
}  // namespace qv::item_format
