// Exact answer bytes of the operations, from fixed values.
#include "qv/sdk/answers.h"

#include <gtest/gtest.h>

namespace qv::sdk {
namespace {

time::OffsetDateTime at(uint32_t nanos, int32_t offset = 0) {
  return {.year = 2024,
          .month = 5,
          .day = 1,
          .hour = 9,
          .minute = 3,
          .second = 7,
          .nanosecond = nanos,
          .offset_seconds = offset};
}

Item sample_item() {
  Item item;
  item.id = SharedString::copy_of("item1");
  item.title = "Quote \" back \\ tab \t é";
  item.category = ItemCategory::kLogin;
  item.vault_id = SharedString::copy_of("vault1");
  item.fields.push_back({.id = "f1",
                         .title = "password",
                         .section_id = std::nullopt,
                         .field_type = ItemFieldType::kConcealed,
                         .value = SecretString(""),
                         .details = std::nullopt});
  item.fields.push_back({.id = "f2",
                         .title = "otp",
                         .section_id = "s1",
                         .field_type = ItemFieldType::kTotp,
                         .value = SecretString("otpauth://x"),
                         .details = ItemFieldDetails(OtpFieldDetails{std::nullopt, "bad secret"})});
  item.fields.push_back({.id = "f3",
                         .title = "key",
                         .section_id = "s1",
                         .field_type = ItemFieldType::kSshKey,
                         .value = SecretString("k"),
                         .details = ItemFieldDetails(std::optional<SshKeyAttributes>())});
  item.sections.push_back({"s1", "Section"});
  item.notes = SecretString("line\nbreak");
  item.websites.push_back({"https://a.example", "site", AutofillBehavior::kExactDomain});
  item.version = 4;
  item.files.push_back({{"f.txt", SharedString::copy_of("file1"), 12}, "s1", "f9"});
  item.created_at = at(0);
  item.updated_at = at(250'000'000, 7200);
  return item;
}

constexpr std::string_view kItemJson =
    R"({"id":"item1","title":"Quote \" back \\ tab \t é","category":"Login","vaultId":"vault1",)"
    R"("fields":[{"id":"f1","title":"password","sectionId":null,"fieldType":"Concealed","value":"","details":null},)"
    R"({"id":"f2","title":"otp","sectionId":"s1","fieldType":"Totp","value":"otpauth://x",)"
    R"("details":{"type":"Otp","content":{"code":null,"errorMessage":"bad secret"}}},)"
    R"({"id":"f3","title":"key","sectionId":"s1","fieldType":"SshKey","value":"k","details":{"type":"SshKey","content":null}}],)"
    R"("sections":[{"id":"s1","title":"Section"}],"notes":"line\nbreak","tags":[],)"
    R"("websites":[{"url":"https://a.example","label":"site","autofillBehavior":"ExactDomain"}],"version":4,)"
    R"("files":[{"attributes":{"name":"f.txt","id":"file1","size":12},"sectionId":"s1","fieldId":"f9"}],)"
    R"("document":null,"createdAt":"2024-05-01T09:03:07Z","updatedAt":"2024-05-01T09:03:07.25+02:00"})";

template <class T>
std::string text(Answer kind, const T& v) {
  auto r = finish(kind, v);
  return r ? std::string(r->view()) : write_error_json(r.error());
}

TEST(Answers, ItemsAndBatches) {
  Item item = sample_item();
  // ItemsGet, ItemsCreate, ItemsPut, ItemsFilesAttach/Delete/ReplaceDocument.
  EXPECT_EQ(text(Answer::kItem, item), kItemJson);
  // An item written back reads as the same item.
  auto again = json::from_json<Item>(kItemJson);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, item);

  ItemsGetAllResponse get_all;
  get_all.individual_responses.push_back({sample_item(), std::nullopt});
  get_all.individual_responses.push_back(
      {std::nullopt, ItemGetError::make(ItemGetErrorType::kItemNotFound, "x")});
  get_all.individual_responses.push_back(
      {std::nullopt, ItemGetError::make(ItemGetErrorType::kInternal, "boom")});
  EXPECT_EQ(text(Answer::kItemsBatch, get_all),
            R"({"individualResponses":[{"content":)" + std::string(kItemJson) +
                R"(,"error":null},{"content":null,"error":{"type":"itemNotFound"}},)"
                R"({"content":null,"error":{"type":"internal","message":"boom"}}]})");

  ItemsCreateAllResponse created;
  EXPECT_EQ(text(Answer::kCreatedItems, created), R"({"individualResponses":[]})");
  created.individual_responses.push_back(
      {std::nullopt,
       ItemBatchError::make(ItemBatchErrorType::kItemValidationError, "title empty")});
  created.individual_responses.push_back(
      {std::nullopt, ItemBatchError::make(ItemBatchErrorType::kItemStatusTooBig)});
  EXPECT_EQ(
      text(Answer::kCreatedItems, created),
      R"({"individualResponses":[{"content":null,"error":{"type":"itemValidationError","message":"title empty"}},)"
      R"({"content":null,"error":{"type":"itemStatusTooBig"}}]})");

  ItemsDeleteAllResponse deleted;
  EXPECT_EQ(text(Answer::kDeleteAll, deleted), R"({"individualResponses":{}})");
  deleted.individual_responses["a\"1"] = {std::nullopt, std::nullopt};
  deleted.individual_responses["b"] = {std::nullopt,
                                       ItemBatchError::make(ItemBatchErrorType::kItemNotFound)};
  EXPECT_EQ(
      text(Answer::kDeleteAll, deleted),
      R"({"individualResponses":{"a\"1":{"content":null,"error":null},"b":{"content":null,"error":{"type":"itemNotFound"}}}})");

  SecretsResolveAllResponse resolved;
  resolved.individual_responses["qv://v/i/f"] = {
      ResolvedReference{SecretString("s3cret"), "i", "v"}, std::nullopt};
  resolved.individual_responses["qv://v/i/g"] = {
      std::nullopt,
      SecretReferenceBatchError::make(SecretReferenceBatchErrorType::kOther, "dropped")};
  resolved.individual_responses["qv://v/i/h"] = {
      std::nullopt,
      SecretReferenceBatchError::make(SecretReferenceBatchErrorType::kSshKeyMetadataNotFound)};
  EXPECT_EQ(
      text(Answer::kSecretsBatch, resolved),
      R"({"individualResponses":{"qv://v/i/f":{"content":{"secret":"s3cret","itemId":"i","vaultId":"v"},"error":null},)"
      R"("qv://v/i/g":{"content":null,"error":{"type":"other"}},)"
      R"("qv://v/i/h":{"content":null,"error":{"type":"sSHKeyMetadataNotFound"}}}})");
}

TEST(Answers, ListsFilesSharesVaultsGroupsVariables) {
  // SecretsResolve and ItemsSharesCreate answer one JSON string.
  EXPECT_EQ(text(Answer::kSecret, std::string("a\"b")), R"("a\"b")");
  EXPECT_EQ(text(Answer::kShareItem, std::string("https://share.example/x")),
            R"("https://share.example/x")");

  ItemOverview o{SharedString::copy_of("i"),
                 "T",
                 ItemCategory::kUnsupported,
                 SharedString::copy_of("v"),
                 {},
                 {"a", "b"},
                 at(1),
                 at(0),
                 ItemState::kArchived};
  EXPECT_EQ(
      text(Answer::kItemOverviews, std::vector<ItemOverview>{o}),
      R"([{"id":"i","title":"T","category":"Unsupported","vaultId":"v","websites":[],"tags":["a","b"],)"
      R"("createdAt":"2024-05-01T09:03:07.000000001Z","updatedAt":"2024-05-01T09:03:07Z","state":"archived"}])");

  EXPECT_EQ(text(Answer::kFileContent, Bytes{}), "[]");
  EXPECT_EQ(answer_json<Bytes>(Bytes{0, 10, 255}).has_value(), true);
  {
    std::string out;
    json::Writer w(out);
    ContentBytesCodec::write(w, Bytes{0, 10, 255});
    EXPECT_EQ(out, "[0,10,255]");
  }

  ItemShareAccountPolicy policy;
  policy.max_expiry = ItemShareDuration::kThirtyDays;
  policy.default_expiry = ItemShareDuration::kSevenDays;
  policy.allowed_types = {AllowedType::kAuthenticated, AllowedType::kPublic};
  policy.allowed_recipient_types = {AllowedRecipientType::kDomain};
  policy.files = {.allowed = true,
                  .max_size = 5000,
                  .allowed_types = std::nullopt,
                  .allowed_recipient_types = std::vector<AllowedRecipientType>{},
                  .max_expiry = std::nullopt,
                  .default_expiry = ItemShareDuration::kFourteenDays,
                  .max_views = std::nullopt};
  EXPECT_EQ(
      text(Answer::kAccountPolicy, policy),
      R"({"maxExpiry":"ThirtyDays","defaultExpiry":"SevenDays","maxViews":null,)"
      R"("allowedTypes":["Authenticated","Public"],"allowedRecipientTypes":["Domain"],)"
      R"("files":{"allowed":true,"maxSize":5000,"allowedTypes":null,"allowedRecipientTypes":[],)"
      R"("maxExpiry":null,"defaultExpiry":"FourteenDays","maxViews":null}})");

  std::vector<ValidRecipient> recipients = {EmailRecipient{"a@b.example"},
                                            DomainRecipient{"b.example"}};
  EXPECT_EQ(
      text(Answer::kValidRecipients, recipients),
      R"([{"type":"Email","parameters":{"email":"a@b.example"}},{"type":"Domain","parameters":{"domain":"b.example"}}])");

  VaultOverview vo{
      SharedString::copy_of("v"), "Private", "", VaultType::kUserCreated, 3, 7, 2, at(0), at(0)};
  EXPECT_EQ(
      text(Answer::kVault, vo),
      R"({"id":"v","title":"Private","description":"","vaultType":"userCreated","activeItemCount":3,)"
      R"("contentVersion":7,"attributeVersion":2,"createdAt":"2024-05-01T09:03:07Z","updatedAt":"2024-05-01T09:03:07Z"})");
  EXPECT_EQ(text(Answer::kVaults, std::vector<VaultOverview>{}), "[]");

  Vault vault{SharedString::copy_of("v"), "T", "D", VaultType::kUnsupported, 0, 1, 1, std::nullopt};
  EXPECT_EQ(
      text(Answer::kDetailedVault, vault),
      R"({"id":"v","title":"T","description":"D","vaultType":"unsupported","activeItemCount":0,)"
      R"("contentVersion":1,"attributeVersion":1,"access":null})");
  vault.access = std::vector<VaultAccess>{};
  EXPECT_EQ(
      text(Answer::kCreatedVault, vault),
      R"({"id":"v","title":"T","description":"D","vaultType":"unsupported","activeItemCount":0,)"
      R"("contentVersion":1,"attributeVersion":1,"access":[]})");
  vault.access->push_back({"v", VaultAccessorType::kGroup, "g", 32});
  EXPECT_EQ(
      text(Answer::kUpdatedVault, vault),
      R"({"id":"v","title":"T","description":"D","vaultType":"unsupported","activeItemCount":0,)"
      R"("contentVersion":1,"attributeVersion":1,"access":[{"vaultUuid":"v","accessorType":"group","accessorUuid":"g","permissions":32}]})");

  Group group{SharedString::copy_of("g"), "Owners",    "", GroupType::kExternalAccountManagers,
              GroupState::kDeleted,       std::nullopt};
  EXPECT_EQ(
      text(Answer::kGroup, group),
      R"({"id":"g","title":"Owners","description":"","groupType":"externalAccountManagers","state":"deleted","vaultAccess":null})");

  GetEnvironmentVariablesResponse vars;
  vars.variables.push_back({"API_KEY", SecretString("v\u0001"), true});
  EXPECT_EQ(text(Answer::kVariables, vars),
            R"({"variables":[{"name":"API_KEY","value":"v\u0001","masked":true}]})");
}

TEST(Answers, AFailedWriteBecomesTheOperationsInternalError) {
  Vault vault;
  EXPECT_EQ(text(Answer::kCreatedVault, vault),
            R"({"id":"","title":"","description":"","vaultType":"personal","activeItemCount":0,)"
            R"("contentVersion":0,"attributeVersion":0,"access":null})");
  Item item = sample_item();
  item.updated_at.year = 10000;
  EXPECT_EQ(text(Answer::kUpdatedItem, item),
            R"({"name":"Internal","message":"failed to serialize updated item"})");
  VaultOverview vo;
  vo.created_at.offset_seconds = 30;  // an offset with seconds has no text form
  EXPECT_EQ(text(Answer::kVault, vo),
            R"({"name":"Internal","message":"failed to serialize vault"})");
  struct Want {
    Answer kind;
    std::string_view message;
  };
  static constexpr Want kMessages[] = {
      {Answer::kShareItem, "failed to share item"},
      {Answer::kAccountPolicy, "failed to get account policy"},
      {Answer::kCreatedVault, "failed to serialize created vault"},
      {Answer::kItemOverviews, "failed to serialize list of item overviews"},
      {Answer::kWorkloadVariables, "failed to serialize workload environment variables"},
  };
  for (const Want& w : kMessages) EXPECT_EQ(failure_message(w.kind), w.message);
}

}  // namespace
}  // namespace qv::sdk
