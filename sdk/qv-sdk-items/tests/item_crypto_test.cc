/*
 * Checks both directions of vault item encryption and the file references written beside an item.
 * A Fixture builds a key hierarchy and a keychain holding one vault key; its helpers make
 * encrypted records that decrypt_vault_item opens, while item_to_write supplies a plain item for
 * encrypt_model_item_for_vault. One test feeds the written record back through decryption, which
 * ties the two directions together. The last test compares file signatures with HMACs computed
 * here.
 */
#include "qv/item_api/item_crypto.h"

#include <gtest/gtest.h>

#include "qv/crypto/hash.h"
#include "qv/crypto_fixtures/key_hierarchy.h"
#include "qv/encoding/encoding.h"
#include "qv/model_item/documents.h"

namespace qv::item_api {
namespace {

using namespace qv::model_item;

constexpr std::string_view kVault = "vault-1";

// Member order matters: the initializer of chain calls make_chain, which uses h, so h has to be
// declared, and therefore constructed, first.
struct Fixture {
  crypto_fixtures::KeyHierarchy h;
  crypto::Keychain chain = make_chain();

  crypto::Keychain make_chain() {
    std::string primary = h.add_keyset("mp");
    crypto::SymmetricKey vault = h.add_vault_key(kVault, primary);
    crypto::Keychain out = crypto::Keychain::from_keysets(h.unlock_key(), h.records()).value();
    out.register_vault_key(kVault, std::move(vault));
    return out;
  }
  crypto::JweB seal(std::string_view text) const {
    return chain.encrypt_with_key(crypto::as_bytes(text), kVault).value();
  }
  // Gives a record the tests can copy and alter. One timestamp has an offset and the other a
  // fraction, so opening the record exercises the conversion to whole UTC seconds.
  crypto::VaultItemData record(std::string_view overview, std::string_view details) const {
    crypto::VaultItemData r;
    r.uuid = shared_str_from_str("item-1");
    r.template_uuid = shared_str_from_str("001");
    r.created_at = time::parse_rfc3339("2024-03-01T12:00:00+02:00").value();
    r.updated_at = time::parse_rfc3339("2024-03-02T00:00:00.5Z").value();
    r.item_version = 4;
    r.trashed = "N";
    r.enc_overview = seal(overview);
    r.enc_details = seal(details);
    return r;
  }
};

// EXPECT is used because the ASSERT macros return without a value and so can't stand in a function
// that returns a string. A wrong kind is reported, and the text is still returned for comparison.
std::string message_of(const ItemApiError& e) {
  EXPECT_EQ(e.kind, ItemApiErrorKind::kMessage);
  return to_text(e);
}

TEST(DecryptVaultItem, FillsTheItemFromTheRecord) {
  Fixture f;
  crypto::VaultItemData r =
      f.record(R"({"title":"Mail","tags":["a"]})", R"({"password":"pw","notesPlain":"n"})");
  r.fave_index = 1;
  auto item = decrypt_vault_item(f.chain, kVault, r);
  ASSERT_TRUE(item.has_value()) << to_text(item.error());
  EXPECT_EQ(item->overview.title, "Mail");
  EXPECT_EQ(item->overview.tags, std::vector<std::string>{"a"});
  ASSERT_TRUE(item->details.password.has_value());
  EXPECT_EQ(item->details.password->view(), "pw");
  EXPECT_EQ(item->id.view(), "item-1");
  EXPECT_EQ(item->category.kind(), ModelItemCategory::Kind::kLogin);
  EXPECT_EQ(item->created_at, 1709287200);  // 10:00 UTC
  EXPECT_EQ(item->updated_at, 1709337600);  // the fraction dropped
  EXPECT_EQ(item->version, 4u);
  EXPECT_TRUE(item->favorite);
}

TEST(DecryptVaultItem, StateAndFavouriteFromTheirCodes) {
  Fixture f;
  const crypto::VaultItemData base = f.record("{}", "{}");
  struct Case {
    const char* trashed;
    ItemState state;
  };
  // Only the exact codes "Y" and "D" change the state. An empty code, a doubled letter and a
  // lower-case one leave the item active, so the whole string is compared and case counts.
  for (const Case& c : {Case{"Y", ItemState::kArchived}, Case{"D", ItemState::kDeleted},
                        Case{"N", ItemState::kActive}, Case{"", ItemState::kActive},
                        Case{"YY", ItemState::kActive}, Case{"d", ItemState::kActive}}) {
    SCOPED_TRACE(c.trashed);
    crypto::VaultItemData r = base;
    r.trashed = c.trashed;
    EXPECT_EQ(decrypt_vault_item(f.chain, kVault, r).value().state, c.state);
  }
  // Zero and a missing index both mean not a favourite; 1000, the value the encrypting side
  // writes, means favourite.
  for (auto [index, favourite] : {std::pair{std::optional<std::int64_t>{0}, false},
                                  std::pair{std::optional<std::int64_t>{1000}, true},
                                  std::pair{std::optional<std::int64_t>{}, false}}) {
    crypto::VaultItemData r = base;
    r.fave_index = index;
    EXPECT_EQ(decrypt_vault_item(f.chain, kVault, r).value().favorite, favourite);
  }
  crypto::VaultItemData r = base;
  // Codes are matched as text, not as numbers: "0001" isn't "001", and it gives kUnknown instead
  // of failing the item.
  r.template_uuid = shared_str_from_str("0001");
  EXPECT_EQ(decrypt_vault_item(f.chain, kVault, r).value().category.kind(),
            ModelItemCategory::Kind::kUnknown);
}

TEST(DecryptVaultItem, EachStepHasItsMessageAndTheDetailsComeFirst) {
  Fixture f;
  Fixture other;  // a different vault key: nothing of it opens here
  const crypto::VaultItemData good = f.record("{}", "{}");
  struct Case {
    const char* name;
    crypto::VaultItemData record;
    const char* message;
  };
  auto with = [&](auto change) {
    crypto::VaultItemData r = good;
    change(r);
    return r;
  };
  const Case kCases[] = {
      {"both undecryptable", with([&](auto& r) {
         // With both parts sealed under the other key, the message tells which was opened first.
         // Were only one part bad, either order would give the same result.
         r.enc_details = other.seal("{}");
         r.enc_overview = other.seal("{}");
       }),
       "error decrypting item details"},
      {"details an array", with([&](auto& r) { r.enc_details = f.seal("[1]"); }),
       "error deserializing retrieved item details"},
      {"details with trailing text", with([&](auto& r) { r.enc_details = f.seal("{} x"); }),
       "error deserializing retrieved item details"},
      {"details nested too deep", with([&](auto& r) {
         // The 200 brackets balance, so the text is well formed; the row asks for an ordinary
         // error on deep nesting, not an exhausted stack.
         r.enc_details = f.seal(std::string(200, '[') + std::string(200, ']'));
       }),
       "error deserializing retrieved item details"},
      {"overview undecryptable", with([&](auto& r) { r.enc_overview = other.seal("{}"); }),
       "error decrypting retrieved item overview"},
      {"overview not JSON", with([&](auto& r) { r.enc_overview = f.seal("{\"a\":"); }),
       "error deserializing retrieved item overview"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto item = decrypt_vault_item(f.chain, kVault, c.record);
    ASSERT_FALSE(item.has_value());
    EXPECT_EQ(message_of(item.error()), c.message);
  }
  // A sound record still fails when the chain has no key under the vault's name, and it does so at
  // the first decryption, hence the details message.
  EXPECT_EQ(message_of(decrypt_vault_item(f.chain, "no-such-vault", good).error()),
            "error decrypting item details");
}

// Documents the text reader takes, and ones it leaves to the tree after
// reading part of them: the item holds what the tree readers give, once.
TEST(DecryptVaultItem, DocumentsReadAsTheirTreesRead) {
  Fixture f;
  const std::pair<std::string_view, std::string_view> kCases[] = {
      {R"({"title":"T","URLs":[{"u":"https://a.example","m":"host"}],"tags":["a"],"ps":7})",
       R"({"fields":[{"value":"u","id":"u"}],"sections":[{"name":"s","fields":[{"k":"string","n":"f","v":"x"}]}],"passwordHistory":[{"value":"o","time":1}]})"},
      {R"({"URLs":[{"u":"https://a.example"}],"tags":["a"],"lh":[]})",
       R"({"sections":[{"name":"s","fields":[]}],"fields":[{"id":"u"}],"passkey":{"type":"x"}})"},
      {R"({"title":"caf\u00e9","URLs":[{"u":"x"}]})",
       R"({"sections":[{"name":"s"}],"password":"p\"w"})"},
  };
  // The expected values come from parsing the same text into a tree. Lists such as URLs, tags and
  // sections stand before later members, so entries kept from an abandoned first pass would appear
  // twice and break the equality.
  for (const auto& [overview, details] : kCases) {
    SCOPED_TRACE(details);
    auto item = decrypt_vault_item(f.chain, kVault, f.record(overview, details));
    ASSERT_TRUE(item.has_value()) << to_text(item.error());
    EXPECT_EQ(item->overview,
              item_overview_from_json_map(parse_document(overview).value(), "item-1"));
    EXPECT_EQ(item->details, item_details_from_json_map(parse_document(details).value()));
  }
}

// Returns a new item on each call, so a test may move one into the encrypting call and call again
// for the expected values. Its times are the UTC seconds that the two timestamps in record() come
// down to.
ModelItem item_to_write() {
  ModelItem item;
  item.id = shared_str_from_str("item-1");
  item.category = parse_item_category_code("005");
  item.overview.title = "T";
  item.details.password = SecretText("pw");
  item.created_at = 1709287200;
  item.updated_at = 1709337600;
  item.version = 9;
  item.favorite = true;
  item.state = ItemState::kDeleted;
  return item;
}

TEST(EncryptModelItem, SealsAndReadsBack) {
  Fixture f;
  auto out = encrypt_model_item_for_vault(f.chain, shared_str_from_str(kVault), item_to_write());
  ASSERT_TRUE(out.has_value()) << to_text(out.error());
  EXPECT_EQ(out->uuid.view(), "item-1");
  EXPECT_EQ(out->item_version, 9);
  EXPECT_EQ(out->fave_index, 1000u);
  EXPECT_EQ(out->trashed, "D");
  EXPECT_EQ(out->template_uuid.view(), "005");
  EXPECT_EQ(out->encrypted_by, out->enc_overview.kid);
  EXPECT_EQ(time::format_rfc3339(out->created_at), "2024-03-01T10:00:00Z");
  EXPECT_EQ(time::format_rfc3339(out->updated_at), "2024-03-02T00:00:00Z");
  EXPECT_TRUE(out->file_references.empty());

  // The written record opens again into the same item.
  crypto::VaultItemData back;
  // Carries over the fields needed for reading. encrypted_by and file_references stay behind, and
  // the item still has to open without them.
  back.uuid = out->uuid;
  back.template_uuid = out->template_uuid;
  back.created_at = out->created_at;
  back.updated_at = out->updated_at;
  back.item_version = out->item_version;
  back.fave_index = out->fave_index;
  back.trashed = out->trashed;
  back.enc_overview = out->enc_overview;
  back.enc_details = out->enc_details;
  auto item = decrypt_vault_item(f.chain, kVault, back);
  ASSERT_TRUE(item.has_value());
  const ModelItem expected = item_to_write();
  EXPECT_EQ(item->overview.title, "T");
  EXPECT_EQ(item->details.password, expected.details.password);
  EXPECT_EQ(item->created_at, expected.created_at);
  EXPECT_EQ(item->updated_at, expected.updated_at);
  EXPECT_EQ(item->state, ItemState::kDeleted);
  EXPECT_TRUE(item->favorite);

  std::string json;
  json::Writer w(json);
  out->write_json(w);
  ASSERT_FALSE(w.failed());
  const std::string prefix = R"({"uuid":"item-1","itemVersion":9,"encOverview":{)";
  EXPECT_EQ(json.substr(0, prefix.size()), prefix);
  // Checks the key order along with the values. The pattern stops at the opening quote of
  // encryptedBy because the key id isn't fixed by this test.
  EXPECT_NE(json.find(R"(,"faveIndex":1000,"trashed":"D","templateUuid":"005",)"
                      R"("createdAt":"2024-03-01T10:00:00Z","updatedAt":"2024-03-02T00:00:00Z",)"
                      R"("encryptedBy":")"),
            std::string::npos)
      << json;
  // No file references: the key is left out.
  EXPECT_TRUE(json.ends_with(R"("})")) << json;
  EXPECT_EQ(json.find("fileReferences"), std::string::npos) << json;
}

TEST(EncryptModelItem, FailuresAndTheTimeRange) {
  Fixture f;
  const SharedString vault = shared_str_from_str(kVault);
  struct Case {
    std::int64_t created, updated;
    bool ok;
  };
  // Both ends are inclusive. 253'402'300'799 is the last second of year 9999 and one more is
  // refused; -377'705'116'800 is the first second of year -9999 and one less is refused. The upper
  // end is tried on updated_at and the lower on created_at, so both fields go through the check.
  for (const Case& c : {Case{0, 253'402'300'799, true}, Case{-377'705'116'800, 0, true},
                        Case{0, 253'402'300'800, false}, Case{-377'705'116'801, 0, false}}) {
    SCOPED_TRACE(c.updated);
    ModelItem item = item_to_write();
    item.created_at = c.created;
    item.updated_at = c.updated;
    auto out = encrypt_model_item_for_vault(f.chain, vault, std::move(item));
    EXPECT_EQ(out.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(message_of(out.error()), "timestampt conversion failed");
    }
  }
  ModelItem item = item_to_write();
  item.favorite = false;
  item.state = ItemState::kArchived;
  auto archived = encrypt_model_item_for_vault(f.chain, vault, std::move(item));
  EXPECT_EQ(archived.value().fave_index, 0u);
  EXPECT_EQ(archived.value().trashed, "Y");
  // Here the chain lacks the named vault. Unlike decryption, writing reports a general message for
  // this, not the step that failed.
  EXPECT_EQ(message_of(
                encrypt_model_item_for_vault(f.chain, shared_str_from_str("other"), item_to_write())
                    .error()),
            "conversion from model item to core vault item failed");
}

// Works out the expected signature apart from the code under test: HMAC-SHA256 over the text, then
// base64url without padding.
std::string hmac_b64(std::string_view key, std::string_view text) {
  std::array<std::uint8_t, 32> out{};
  crypto::PreparedHmac(crypto::Hash::kSha256, crypto::as_bytes(key))
      .sign(crypto::as_bytes(text), out);
  return encoding::base64url_encode_nopad(out);
}

SigningKey signing_key(std::string_view kid, std::string_view bytes) {
  return SigningKey{
      crypto::Kid::from_str(kid),
      SecretBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))};
}

DocumentAttributes file(std::string_view id, std::optional<SigningKey> key) {
  DocumentAttributes d;
  d.file_name = "f";
  d.document_id = shared_str_from_str(id);
  d.signing_key = std::move(key);
  return d;
}

SectionField file_field(DocumentAttributes d) {
  SectionField f;
  f.value.kind = FieldKind::kFile;
  f.value.file = std::move(d);
  return f;
}

TEST(FileReferences, SectionsThenDocumentThenIconAndOnlySignedOnes) {
  // Key id, file id, item id and decimal version are joined with no separator: "k1" + "f1" + "i1"
  // + "7". Changing the order or adding a separator would change the signatures.
  EXPECT_EQ(file_signature_text(crypto::Kid::from_str("k1"), "f1", "i1", 7), "k1f1i17");

  ModelItem item = item_to_write();
  item.id = shared_str_from_str("i1");
  item.version = 7;
  Section first = Section::make("s1", "");
  first.fields.push_back(file_field(file("fa", signing_key("k1", "key-a"))));
  first.fields.push_back(file_field(file("fb", signing_key("k2", "key-b"))));
  // A file without a signing key gives no reference, nor does the string field added below;
  // neither appears in the expected list.
  first.fields.push_back(file_field(file("unsigned", std::nullopt)));
  SectionField text;
  text.value = SectionFieldValue::of_text(FieldKind::kString, "not a file");
  first.fields.push_back(text);
  Section second = Section::make("s2", "");
  second.fields.push_back(file_field(file("fc", signing_key("k3", "key-c"))));
  item.details.sections = {first, second};
  item.details.document_attributes = file("doc", signing_key("k4", "key-d"));
  CustomIcon icon;
  icon.file_id = shared_str_from_str("icon");
  icon.signing_key = signing_key("k5", "key-e");
  item.overview.custom_icon = icon;

  // The order is part of the result: files by section and field, then the document, then the icon.
  // Item id "i1" and version 7 give the common ending "i17", so an item's signatures change with
  // its version.
  const std::vector<FileReference> expected = {
      {shared_str_from_str("fa"), hmac_b64("key-a", "k1fai17")},
      {shared_str_from_str("fb"), hmac_b64("key-b", "k2fbi17")},
      {shared_str_from_str("fc"), hmac_b64("key-c", "k3fci17")},
      {shared_str_from_str("doc"), hmac_b64("key-d", "k4doci17")},
      {shared_str_from_str("icon"), hmac_b64("key-e", "k5iconi17")},
  };
  EXPECT_EQ(file_references_of(item), expected);
  // 32 bytes are 256 bits, and at 6 bits a character that takes 43 characters without padding.
  EXPECT_EQ(expected[0].signature.size(), 43u);

  Fixture f;
  auto out = encrypt_model_item_for_vault(f.chain, shared_str_from_str(kVault), item);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->file_references, expected);

  // Leaves three cases that yield nothing: no sections, a document with an id but no key, and an
  // icon with a key but no file id. A reference needs both.
  item.details.sections.clear();
  item.details.document_attributes->signing_key.reset();
  item.overview.custom_icon->file_id.reset();
  EXPECT_TRUE(file_references_of(item).empty());
}

}  // namespace
}  // namespace qv::item_api
