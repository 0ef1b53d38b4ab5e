// Values of the account server's answers, read straight from text.
#include "qv/sdk/server_values.h"

#include <gtest/gtest.h>

#include <span>

namespace qv::sdk {
namespace {

struct Case {
  std::string_view input;
  std::string_view expected;  // written back, or the error with its position
};

template <class T>
void run_text(std::span<const Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto t = json::from_json<T>(c.input);
    EXPECT_EQ(t ? json::to_json(*t) : t.error().to_string(), c.expected);
  }
}

template <class C, class T>
std::string via_codec(std::string_view input) {
  json::Reader r(input);
  T out{};
  auto s = C::read(r, out);
  if (!s) return s.error().to_string();
  std::string text;
  json::Writer w(text);
  C::write(w, out);
  return text;
}

TEST(ServerValues, BillingTier) {
  static constexpr Case kCases[] = {
      {R"({"guestsIncluded":5,"membersIncluded":10,"features":[]})",
       R"({"name":"","guestsIncluded":5,"membersIncluded":10,"features":[]})"},
      {R"({"guestsIncluded":5})", "missing field `membersIncluded` at line 1 column 20"},
      {R"({"guestsIncluded":65536})",
       "invalid value: integer `65536`, expected u16 at line 1 column 23"},
      {R"({"name":null})", "invalid type: null, expected a string at line 1 column 12"},
      {R"({"features":[],"features":[]})", "duplicate field `features` at line 1 column 25"},
      {R"(["t",1,2,["a"]])",
       R"({"name":"t","guestsIncluded":1,"membersIncluded":2,"features":["a"]})"},
      {R"(["t",1,2])",
       "invalid length 3, expected struct BillingTier with 4 elements at line 1 column 9"},
      {"[]", "invalid length 1, expected struct BillingTier with 4 elements at line 1 column 2"},
      {R"(["t",1,2,[],])", "trailing comma at line 1 column 13"},
      {R"(["t",1,2,[],3])", "trailing characters at line 1 column 13"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  run_text<BillingTier>(kCases);
}

TEST(ServerValues, CodesSizesListsAndBytes) {
  EXPECT_EQ((via_codec<AccountTypeCode, AccountType>(R"("B")")), R"("B")");
  EXPECT_EQ((via_codec<AccountTypeCode, AccountType>(R"("BB")")), R"("")");
  EXPECT_EQ((via_codec<AccountTypeCode, AccountType>("5")),
            "invalid type: integer `5`, expected variant identifier at line 1 column 1");
  EXPECT_EQ((via_codec<Usize, uint64_t>("18446744073709551615")), "18446744073709551615");
  EXPECT_EQ((via_codec<Usize, uint64_t>("-1")),
            "invalid value: integer `-1`, expected usize at line 1 column 2");
  EXPECT_EQ((via_codec<Usize, uint64_t>("1.0")),
            "invalid type: floating point `1.0`, expected usize at line 1 column 3");
  using List = std::vector<std::string>;
  struct ListCase {
    const char* in;
    List out;
  };
  const ListCase kLists[] = {
      {R"("one,two")", {"one", "two"}}, {R"("one, two")", {"one", " two"}},
      {R"("one,")", {"one", ""}},       {R"("")", {""}},
      {R"("a\u002cb")", {"a", "b"}},
  };
  for (const auto& c : kLists) {
    json::Reader r(c.in);
    List out;
    ASSERT_TRUE(CommaSeparatedList::read(r, out).has_value()) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
  EXPECT_EQ((via_codec<CommaSeparatedList, List>("[]")),
            "invalid type: sequence, expected a string containing a comma-separated list of things "
            "at line 1 column 0");
  using Opt = std::optional<Bytes>;
  EXPECT_EQ((via_codec<LenientBase64Url, Opt>(R"("AQID")")), R"("AQID")");
  EXPECT_EQ((via_codec<LenientBase64Url, Opt>(R"("AQ==")")), R"("AQ")");
  EXPECT_EQ((via_codec<LenientBase64Url, Opt>(R"("AR")")), R"("AQ")");
  for (const char* absent : {R"("A")", R"("AQ+/")", R"("A=Q")", "null"})
    EXPECT_EQ((via_codec<LenientBase64Url, Opt>(absent)), "null") << absent;
  EXPECT_EQ((via_codec<LenientBase64Url, Opt>("5")),
            "invalid type: integer `5`, expected a string at line 1 column 1");
}

TEST(ServerValues, AccountTypesAndMigrationStates) {
  static constexpr Case kTypes[] = {
      {R"("B")", R"("B")"},
      {R"("X")", R"("")"},
      {R"("II")", R"("")"},
      {R"("")", R"("")"},
      {R"( {"F" : null} )", R"("F")"},
      {R"({"F":1})", "invalid type: integer `1`, expected unit at line 1 column 6"},
      {R"({"F" null})", "expected `:` at line 1 column 6"},
      {R"({"F":null,"I":null})", "expected value at line 1 column 9"},
      {R"({"F":null)", "EOF while parsing an object at line 1 column 9"},
      {"5", "expected value at line 1 column 1"},
  };
  run_text<AccountType>(kTypes);

  static constexpr Case kStates[] = {
      {R"("P")", R"("P")"},
      {R"("C")", R"("C")"},
      {R"("p")", "unknown variant `p`, expected `P` or `C` at line 1 column 3"},
      {R"({"P":null})", "invalid type: map, expected variant identifier at line 1 column 0"},
      {"1", "invalid type: integer `1`, expected variant identifier at line 1 column 1"},
  };
  for (const Case& c : kStates) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ((via_codec<MigrationStateCode, MigrationState>(c.input)), c.expected);
  }
  json::Value tree = json::Value::string("C");
  MigrationState state = MigrationState::kP;
  ASSERT_TRUE(MigrationStateCode::read(tree, json::Mode::kInPlace, state));
  EXPECT_EQ(state, MigrationState::kC);
}

TEST(ServerValues, FailedItemsOfAPatchAnswer) {
  auto failed = [](std::string_view text) -> json::Result<std::optional<FailedItems>> {
    json::Reader r(text);
    QV_ASSIGN_OR_RETURN(auto out, read_failed_items(r));
    QV_TRY(r.finish());
    return out;
  };
  EXPECT_EQ(failed("null").value(), std::nullopt);
  const auto items = failed(R"({"a":104,"b":7,"c":1,"c":106,"d":-3})").value().value();
  const std::vector<std::pair<std::string, ItemFailure>> expected = {
      {"a", {104, ItemFailureKind::kIncorrectItemVersion}},
      {"b", {7, ItemFailureKind::kOther}},
      {"c", {106, ItemFailureKind::kItemTooBig}},
      {"d", {-3, ItemFailureKind::kOther}},
  };
  ASSERT_EQ(items.size(), expected.size());
  size_t i = 0;
  for (const auto& [id, failure] : items) {
    EXPECT_EQ(id.view(), expected[i].first);
    EXPECT_EQ(failure, expected[i].second);
    ++i;
  }
  const std::pair<int32_t, ItemFailureKind> kClasses[] = {
      {1, ItemFailureKind::kInactiveSession},
      {100, ItemFailureKind::kBadRequest},
      {101, ItemFailureKind::kPermissionDenied},
      {102, ItemFailureKind::kOther},
      {103, ItemFailureKind::kInternalServerError},
      {105, ItemFailureKind::kFileNotFound},
      {0, ItemFailureKind::kOther},
  };
  for (const auto& [code, kind] : kClasses) EXPECT_EQ(item_failure_kind_of(code), kind) << code;

  static constexpr Case kErrors[] = {
      {R"({"a":2147483648})",
       "invalid value: integer `2147483648`, expected i32 at line 1 column 15"},
      {R"({"a":1.5})", "invalid type: floating point `1.5`, expected i32 at line 1 column 8"},
      {"[]", "invalid type: sequence, expected a map at line 1 column 0"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nux", "expected ident at line 1 column 3"},
  };
  for (const Case& c : kErrors) {
    SCOPED_TRACE(c.input);
    auto got = failed(c.input);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().to_string(), c.expected);
  }
}

TEST(ServerValues, OptionalSharedStrings) {
  static constexpr Case kCases[] = {
      {"null", "null"},
      {R"( "id" )", R"("id")"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nux", "expected ident at line 1 column 3"},
      {"5", "invalid type: integer `5`, expected a string at line 1 column 1"},
  };
  run_text<std::optional<SharedString>>(kCases);
}

TEST(ServerValues, VaultAccessRecordsWrittenWhole) {
  VaultAccessRecord rec;
  rec.vault_uuid = shared_str_from_str("v");
  rec.accessor_type = AccessorType::kUser;
  rec.accessor_uuid = shared_str_from_str("u");
  rec.acl = 18446744073709551615u;
  rec.lease_timeout = 0;
  rec.vault_key_sn = 4294967295u;
  rec.encrypted_by = crypto::Kid::mp();
  rec.enc_vault_key.cty = "c";
  rec.enc_vault_key.kid = crypto::Kid::from_str("g");
  rec.enc_vault_key.enc = crypto::JwkAlg::kRsaOaep256;
  const std::string text = json::to_json(std::vector<VaultAccessRecord>{rec});
  EXPECT_EQ(
      text,
      R"([{"vaultUuid":"v","accessorType":"user","accessorUuid":"u","acl":18446744073709551615,)"
      R"("leaseTimeout":0,"vaultKeySN":4294967295,"encryptedBy":"mp",)"
      R"("encVaultKey":{"cty":"c","kid":"g","enc":"RSA-OAEP-256"}}])");
  EXPECT_EQ(json::to_json(std::vector<VaultAccessRecord>{}), "[]");

  // Read back from an answer, then copied: identifiers shared, not copied.
  auto back = json::from_json<std::vector<VaultAccessRecord>>(text).value();
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(json::to_json(back), text);
  auto copies = clone_vault_access_records(back);
  EXPECT_EQ(copies[0].vault_uuid.view().data(), back[0].vault_uuid.view().data());
  EXPECT_EQ(copies[0].enc_vault_key, back[0].enc_vault_key);
  EXPECT_EQ(json::from_json<AccessorType>(R"("Group")").error().message(),
            "unknown variant `Group`, expected one of `group`, `user`, `broker`");

  // A content-encryption key has no text: the writer is marked failed.
  rec.encrypted_by = crypto::Kid::cek();
  std::string out;
  json::Writer w(out);
  json::write_json(w, rec);
  EXPECT_TRUE(w.failed());
}

TEST(ServerValues, DateTimesFromText) {
  using T = time::OffsetDateTime;
  EXPECT_EQ((via_codec<Rfc3339Codec, T>(R"( "2024-01-02T03:04:05.120+02:00")")),
            R"("2024-01-02T03:04:05.12+02:00")");
  EXPECT_EQ((via_codec<Rfc3339Codec, T>("0")),
            "invalid type: integer `0`, expected an RFC3339-formatted `OffsetDateTime` at line 1 "
            "column 1");
  EXPECT_EQ((via_codec<Rfc3339Codec, T>(R"("2024-01-02T03:04:05")")),
            "the 'offset hour' component could not be parsed at line 1 column 21");
  EXPECT_EQ((via_codec<Rfc3339Codec, T>("")), "EOF while parsing a value at line 1 column 0");
}

TEST(ServerValues, VaultTypeCodesAndGroupPreviews) {
  struct CodeCase {
    const char* in;
    const char* out;
  };
  const CodeCase kCodes[] = {
      {R"("P")", R"("P")"},
      {R"("p")", R"("Unsupported")"},
      {R"("PE")", R"("Unsupported")"},
      {R"("")", R"("Unsupported")"},
      {R"({"U":null})", R"("U")"},
      {R"({"U":1})", "invalid type: integer `1`, expected unit at line 1 column 6"},
      {"null", "expected value at line 1 column 1"},
      {"5", "expected value at line 1 column 1"},
      {R"({"U":null,"P":null})", "expected value at line 1 column 9"},
  };
  for (const auto& c : kCodes)
    EXPECT_EQ((via_codec<VaultTypeCodeCodec, VaultTypeCode>(c.in)), c.out) << c.in;
  EXPECT_EQ(vault_type_of(VaultTypeCode::kP), VaultType::kPersonal);
  EXPECT_EQ(vault_type_of(VaultTypeCode::kD), VaultType::kUnsupported);
  EXPECT_EQ(vault_type_of(VaultTypeCode::kOther), VaultType::kUnsupported);

  using Groups = std::optional<std::vector<GroupPreview>>;
  const CodeCase kGroups[] = {
      {"null", "null"},
      {"[]", "[]"},
      {R"([{"uuid":"g","state":"Z","type":"Q","name":"n","description":"d","avatar":"","acl":18446744073709551615}])",
       R"([{"uuid":"g","state":"Unsupported","type":"Unsupported","name":"n","description":"d","avatar":"","acl":18446744073709551615}])"},
      {R"([["g","A","O","n","d","a",3]])",
       R"([{"uuid":"g","state":"A","type":"O","name":"n","description":"d","avatar":"a","acl":3}])"},
      {"{}", "invalid type: map, expected a sequence at line 1 column 0"},
      {"[true]", "invalid type: boolean `true`, expected struct GroupPreview at line 1 column 5"},
      {R"([{"uuid":"g","state":"A","type":"O","name":"n","description":"d","acl":1}])",
       "missing field `avatar` at line 1 column 73"},
      {R"([["g","A","O","n","d","a"]])",
       "invalid length 6, expected struct GroupPreview with 7 elements at line 1 column 26"},
      {R"([["g","A","O","n","d","a",1,2]])", "trailing characters at line 1 column 29"},
      {R"([{"acl":-1}])", "invalid value: integer `-1`, expected u64 at line 1 column 10"},
  };
  for (const auto& c : kGroups)
    EXPECT_EQ((via_codec<OptionalGroupPreviews, Groups>(c.in)), c.out) << c.in;
}

TEST(ServerValues, ShareKindsRecipientsAndFingerprints) {
  static constexpr Case kTypes[] = {
      {R"(["A","P","X","","a","AA"])", R"(["A","P","Unknown","Unknown","Unknown","Unknown"])"},
      {"[]", "[]"},
      {R"([{"A":null}])", R"(["A"])"},
      {R"([{"A":1}])", "invalid type: integer `1`, expected unit at line 1 column 7"},
      {R"([{"A":null,"P":null}])", "expected value at line 1 column 10"},
      {"[5]", "expected value at line 1 column 2"},
      {"{}", "invalid type: map, expected a sequence at line 1 column 0"},
  };
  run_text<std::vector<ServerAllowedType>>(kTypes);
  EXPECT_EQ(json::to_json(std::vector<ServerAllowedRecipientType>{
                ServerAllowedRecipientType::kDomain, ServerAllowedRecipientType::kUnknown}),
            R"(["D","Unknown"])");
  // The SDK spelling refuses what it does not know.
  EXPECT_EQ(json::from_json<std::vector<AllowedType>>(R"(["public"])").error().message(),
            "unknown variant `public`, expected `Authenticated` or `Public`");

  std::vector<Recipient> recipients = {RecipientEmail{"a\"b@x.example"},
                                       RecipientDomain{"x.example"}, json::Unit{}};
  EXPECT_EQ(
      json::to_json(recipients),
      R"([{"type":"E","email":"a\"b@x.example"},{"type":"D","domain":"x.example"},{"type":"Unknown"}])");

  static constexpr Case kRecipients[] = {
      {R"([{"email":"x","type":"E"},{"type":"D","domain":"d","o":{"p":[1]}},{"type":"P","q":1}])",
       R"([{"type":"E","email":"x"},{"type":"D","domain":"d"},{"type":"Unknown"}])"},
      {R"([{"type":"e","email":"x"},{"type":"Email"},{"type":"EE"},{"type":""},["P"]])",
       R"([{"type":"Unknown"},{"type":"Unknown"},{"type":"Unknown"},{"type":"Unknown"},{"type":"Unknown"}])"},
      {R"([["E","x"]])", R"([{"type":"E","email":"x"}])"},
      {R"([["P",1]])", "invalid length 1, expected 0 elements in sequence at line 1 column 9"},
      {R"([["E"]])",
       "invalid length 0, expected struct variant Recipient::Email with 1 element at line 1 column "
       "7"},
      {R"([["E","x","y"]])",
       "invalid length 2, expected 1 element in sequence at line 1 column 15"},
      {R"([[]])", "missing field `type` at line 1 column 4"},
      {R"([{"email":"x"}])", "missing field `type` at line 1 column 15"},
      {R"([{"type":0}])",
       "invalid type: integer `0`, expected variant identifier at line 1 column 12"},
      {R"([{"type":"E"}])", "missing field `email` at line 1 column 14"},
      {R"([{"type":"E","email":"x","email":"y"}])", "duplicate field `email` at line 1 column 38"},
      {R"([{"type":"E","email":1}])",
       "invalid type: integer `1`, expected a string at line 1 column 24"},
      {R"([{"type":"E","type":"D"}])", "duplicate field `type` at line 1 column 25"},
      {R"(["E"])",
       R"(invalid type: string "E", expected internally tagged enum Recipient at line 1 column 5)"},
      {"[null]",
       "invalid type: null, expected internally tagged enum Recipient at line 1 column 6"},
      {"[1]",
       "invalid type: integer `1`, expected internally tagged enum Recipient at line 1 column 3"},
  };
  run_text<std::vector<Recipient>>(kRecipients);

  static constexpr Case kFingerprints[] = {
      {R"({"fingerprint":"ab","alg":"SHA-384","note":1})",
       R"({"alg":"SHA-384","fingerprint":"ab"})"},
      {R"(["SHA-512","cd"])", R"({"alg":"SHA-512","fingerprint":"cd"})"},
      {R"({"alg":"SHA-256","alg":"SHA-256"})", "duplicate field `alg` at line 1 column 22"},
      {R"({"alg":"SHA-256"})", "missing field `fingerprint` at line 1 column 17"},
      {"{}", "missing field `alg` at line 1 column 2"},
      {R"({"alg":"sha-256"})",
       "unknown variant `sha-256`, expected one of `SHA-256`, `SHA-384`, `SHA-512` at line 1 "
       "column 16"},
      {R"(["SHA-256"])",
       "invalid length 1, expected struct Fingerprint with 2 elements at line 1 column 11"},
  };
  run_text<Fingerprint>(kFingerprints);

  // The pending slot of a flattened reading is taken, whatever the outcome.
  std::optional<json::Value> slot = json::Reader(R"(["SHA-256","ab"])").read_document().value();
  EXPECT_EQ(Fingerprint::read_from_content(slot).value(),
            (Fingerprint{HashAlgorithm::kSha256, "ab"}));
  EXPECT_FALSE(slot.has_value());
  EXPECT_EQ(Fingerprint::read_from_content(slot).error().message(), "value is missing");
  slot = json::Reader("5").read_document().value();
  EXPECT_EQ(Fingerprint::read_from_content(slot).error().message(),
            "invalid type: integer `5`, expected struct Fingerprint");
  EXPECT_FALSE(slot.has_value());
}

TEST(ServerValues, VaultAttributeDocuments) {
  const Case kCases[] = {
      {R"({"type":"U"})",
       R"({"uuid":null,"name":null,"desc":null,"type":"U","avatar":null,"color":null})"},
      {R"({"uuid":"v1","name":"Work","desc":"d","type":"P","avatar":"a","color":"c"})",
       R"({"uuid":"v1","name":"Work","desc":"d","type":"P","avatar":"a","color":"c"})"},
      // "description" is not this document's key; other keys are skipped whole.
      {R"({"description":"x","type":{"E":null},"tag":[1,{"a":[]}]})",
       R"({"uuid":null,"name":null,"desc":null,"type":"E","avatar":null,"color":null})"},
      {R"({"type":"X"})",
       R"({"uuid":null,"name":null,"desc":null,"type":"Unsupported","avatar":null,"color":null})"},
      {R"({"type":"PP","name":null})",
       R"({"uuid":null,"name":null,"desc":null,"type":"Unsupported","avatar":null,"color":null})"},
      {R"({"name":"Work"})", "missing field `type` at line 1 column 15"},
      {R"({"type":"U","name":"a","name":"b"})", "duplicate field `name` at line 1 column 29"},
      {R"(["v",null,null,"T",null,null])",
       R"({"uuid":"v","name":null,"desc":null,"type":"T","avatar":null,"color":null})"},
      {R"(["v",null,null,"T",null])",
       "invalid length 5, expected struct VaultAttributes with 6 elements at line 1 column 24"},
      {R"(["v",null,null,"T",null,null,1])", "trailing characters at line 1 column 30"},
      {R"("U")", R"(invalid type: string "U", expected struct VaultAttributes at line 1 column 3)"},
  };
  run_text<VaultAttributes>(kCases);
}

}  // namespace
}  // namespace qv::sdk
