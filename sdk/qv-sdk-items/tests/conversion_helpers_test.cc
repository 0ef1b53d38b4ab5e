#include "qv/item_conversion/conversion_helpers.h"
#include "qv/testing/temp_dir.h"

#include <gtest/gtest.h>

namespace qv::item_conversion {
namespace {

using model_item::FieldKind;
using sdk::ItemFieldType;

sdk::ItemField field(std::string id, ItemFieldType type, std::string value,
                     std::optional<std::string> section = "s") {
  sdk::ItemField f;
  f.id = std::move(id);
  f.title = "Title";
  f.section_id = std::move(section);
  f.field_type = type;
  f.value = SecretString(value);
  return f;
}

model_item::SectionField convert(const sdk::ItemField& f) {
  auto r = sdk_field_to_model_field(f, "s");
  EXPECT_TRUE(r && *r);
  return r && *r ? **r : model_item::SectionField{};
}

TEST(SdkFieldToModelField, IdPrefixesOfCardNumbersAndOneTimePasswords) {
  const struct {
    ItemFieldType type;
    const char* id;
    const char* model_id;
  } cases[] = {
      {ItemFieldType::kCreditCardNumber, "", "ccnum"},
      {ItemFieldType::kCreditCardNumber, "ccnum", "ccnum"},
      {ItemFieldType::kCreditCardNumber, "ccnumber", "ccnumber"},
      {ItemFieldType::kCreditCardNumber, "card", "ccnum_card"},
      {ItemFieldType::kCreditCardNumber, "CCNUM", "ccnum_CCNUM"},
      {ItemFieldType::kTotp, "", "TOTP"},
      {ItemFieldType::kTotp, "TOTP_1", "TOTP_1"},
      {ItemFieldType::kTotp, "TOTPx", "TOTPx"},
      {ItemFieldType::kTotp, "totp", "TOTP_totp"},
      {ItemFieldType::kText, "ccnum", "ccnum"},
      {ItemFieldType::kConcealed, "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(convert(field(c.id, c.type, "v")).id, c.model_id) << c.id;
}

TEST(SdkFieldToModelField, KindsAndValues) {
  const struct {
    ItemFieldType type;
    FieldKind kind;
  } text_kinds[] = {
      {ItemFieldType::kText, FieldKind::kString},
      {ItemFieldType::kConcealed, FieldKind::kConcealed},
      {ItemFieldType::kCreditCardType, FieldKind::kCreditCardType},
      {ItemFieldType::kCreditCardNumber, FieldKind::kCreditCardNumber},
      {ItemFieldType::kPhone, FieldKind::kPhone},
      {ItemFieldType::kUrl, FieldKind::kUrl},
      {ItemFieldType::kTotp, FieldKind::kTotp},
      {ItemFieldType::kEmail, FieldKind::kEmail},
      {ItemFieldType::kMenu, FieldKind::kMenu},
  };
  for (const auto& c : text_kinds) {
    auto f = convert(field("id", c.type, "some text"));
    EXPECT_EQ(f.value.kind, c.kind);
    EXPECT_EQ(f.value.text.view(), "some text");
    EXPECT_EQ(f.title, "Title");
    EXPECT_FALSE(f.guarded);
    EXPECT_FALSE(f.value.email_provider);
  }

  auto ref = convert(field("r", ItemFieldType::kReference, "abcdefghijklmnopqrstuvwxyz"));
  EXPECT_EQ(ref.value.kind, FieldKind::kReference);
  EXPECT_EQ(ref.value.reference.view(), "abcdefghijklmnopqrstuvwxyz");
  auto empty_ref = convert(field("r", ItemFieldType::kReference, ""));
  EXPECT_EQ(empty_ref.value.kind, FieldKind::kReference);
  EXPECT_TRUE(empty_ref.value.reference.empty());

  auto date = convert(field("d", ItemFieldType::kDate, "1970-01-02"));
  ASSERT_TRUE(date.value.date);
  EXPECT_EQ(date.value.date->seconds, 86'400 + 12 * 3600 + 60);
  EXPECT_FALSE(convert(field("d", ItemFieldType::kDate, "")).value.date);

  auto my = convert(field("m", ItemFieldType::kMonthYear, "03/2025"));
  ASSERT_TRUE(my.value.month_year);
  EXPECT_EQ(my.value.month_year->value.value, 202503u);

  auto address_field = field("a", ItemFieldType::kAddress, "ignored");
  address_field.details =
      sdk::ItemFieldDetails(std::optional(sdk::AddressFieldDetails{"st", "c", "co", "z", "s"}));
  auto address = convert(address_field);
  ASSERT_TRUE(address.value.address);
  EXPECT_EQ(address.value.address->street, "st");
  EXPECT_FALSE(convert(field("a", ItemFieldType::kAddress, "")).value.address);

  auto unsupported = convert(field("u", ItemFieldType::kUnsupported, "lost"));
  EXPECT_EQ(unsupported.value.kind, FieldKind::kUnknown);
  EXPECT_TRUE(unsupported.value.text.empty());

  // One-time-password details stay out of the model.
  auto totp_field = field("TOTP", ItemFieldType::kTotp, "otpauth://totp/x?secret=GEZDGNBV");
  totp_field.details =
      sdk::ItemFieldDetails(sdk::OtpFieldDetails{SecretString("123456"), std::nullopt});
  EXPECT_EQ(convert(totp_field).value.text.view(), "otpauth://totp/x?secret=GEZDGNBV");
}

TEST(SdkFieldToModelField, Membership) {
  EXPECT_FALSE(*sdk_field_to_model_field(field("a", ItemFieldType::kText, "v", std::nullopt), "s"));
  EXPECT_FALSE(*sdk_field_to_model_field(field("a", ItemFieldType::kText, "v", std::nullopt), ""));
  EXPECT_FALSE(*sdk_field_to_model_field(field("a", ItemFieldType::kText, "v", "other"), "s"));
  EXPECT_FALSE(*sdk_field_to_model_field(field("a", ItemFieldType::kText, "v", "s "), "s"));
  EXPECT_TRUE(*sdk_field_to_model_field(field("a", ItemFieldType::kText, "v", ""), ""));
}

TEST(SdkFieldToModelField, BadValuesFailTheConversion) {
  const struct {
    ItemFieldType type;
    const char* value;
    sdk::SdkErrorKind kind;
    const char* message;
  } cases[] = {
      {ItemFieldType::kDate, "2024-13-01", sdk::SdkErrorKind::kInvalidConfiguration,
       "invalid user input: encountered the following errors: invalid month"},
      {ItemFieldType::kMonthYear, "3/2025", sdk::SdkErrorKind::kInvalidConfiguration,
       "invalid user input: encountered the following errors: invalid month-year format. must be "
       "MM/YYYY"},
      {ItemFieldType::kAddress, "1 Main St", sdk::SdkErrorKind::kInvalidConfiguration,
       "invalid user input: encountered the following errors: Address fields are constructed from "
       "the Address "
       "field's details. Provide valid AddressFieldDetails"},
      {ItemFieldType::kSshKey,
       "-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----\n",
       sdk::SdkErrorKind::kParsingPrivateKey, "error parsing private key"},
  };
  for (const auto& c : cases) {
    auto r = sdk_field_to_model_field(field("x", c.type, c.value), "s");
    ASSERT_FALSE(r) << c.value;
    EXPECT_EQ(r.error().kind(), c.kind);
    EXPECT_EQ(r.error().message(), c.message);
  }
}

model_item::DocumentAttributes stored(const char* id, const char* name, std::uint64_t size) {
  model_item::DocumentAttributes d;
  d.file_name = name;
  d.document_id = SharedString::copy_of(id);
  d.unencrypted_size = size;
  d.encrypted_size = size + 32;
  return d;
}

sdk::ItemFile file(const char* id, const char* name, std::uint32_t size, const char* section,
                   const char* field_id) {
  return sdk::ItemFile{sdk::FileAttributes{name, SharedString::copy_of(id), size}, section,
                       field_id};
}

TEST(SdkSectionToModelSection, FieldsThenFiles) {
  std::vector<sdk::ItemField> fields;
  fields.push_back(field("one", ItemFieldType::kText, "1"));
  fields.push_back(field("elsewhere", ItemFieldType::kText, "x", "t"));
  fields.push_back(field("two", ItemFieldType::kConcealed, "2"));
  std::vector<sdk::ItemFile> files{file("f1", "a.txt", 3, "s", "file1"),
                                   file("f2", "b.txt", 4, "t", "file2")};
  std::vector<model_item::DocumentAttributes> records{stored("f2", "b.txt", 4),
                                                      stored("f1", "a.txt", 3)};

  auto r = sdk_section_to_model_section(sdk::ItemSection{"s", "Section"}, fields, files, records);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->name, "s");
  EXPECT_EQ(r->title, "Section");
  ASSERT_EQ(r->fields.size(), 3u);
  EXPECT_EQ(r->fields[0].id, "one");
  EXPECT_EQ(r->fields[1].id, "two");
  EXPECT_EQ(r->fields[2].id, "file1");
  EXPECT_EQ(r->fields[2].title, "");
  EXPECT_EQ(r->fields[2].value.kind, FieldKind::kFile);
  ASSERT_TRUE(r->fields[2].value.file);
  EXPECT_EQ(*r->fields[2].value.file, records[1]);  // keys and sizes of the stored record kept

  auto missing = sdk_section_to_model_section(sdk::ItemSection{"s", ""}, fields,
                                              {file("f1", "a.txt", 5, "s", "file1")}, records);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), sdk::SdkErrorKind::kInternal);

  fields.push_back(field("bad", ItemFieldType::kDate, "nope"));
  auto bad = sdk_section_to_model_section(sdk::ItemSection{"s", ""}, fields, files, records);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), sdk::SdkErrorKind::kInvalidConfiguration);
}

TEST(SdkSectionToModelSection, SshKeyFieldsAreGuarded) {
  if (std::system("command -v ssh-keygen >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ssh-keygen is not installed";
  qv::testing::TempDir temp;
  const std::string d = temp.path().string();
  ASSERT_EQ(
      std::system(("ssh-keygen -q -t ed25519 -N '' -C '' -f " + d + "/k >/dev/null 2>&1").c_str()),
      0);
  std::string pem;
  {
    FILE* in = std::fopen((d + "/k").c_str(), "r");
    char buf[256];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) pem.append(buf, n);
    std::fclose(in);
  }
  std::system(("rm -rf " + d).c_str());
  auto f = field("key", ItemFieldType::kSshKey, pem);
  f.details =
      sdk::ItemFieldDetails(std::optional(sdk::SshKeyAttributes{"ignored", "ignored", "ignored"}));
  auto m = convert(f);
  EXPECT_TRUE(m.guarded);
  EXPECT_EQ(m.value.kind, FieldKind::kSshKey);
  EXPECT_EQ(m.value.text.view(), pem);
  ASSERT_TRUE(m.value.ssh_key);
  EXPECT_TRUE(m.value.ssh_key->public_key.starts_with("ssh-ed25519 "));
  EXPECT_TRUE(m.value.ssh_key->fingerprint.starts_with("SHA256:"));
}

TEST(VaultAccessFromRecord, MapsByNameAndRefusesWideBits) {
  VaultAccessRecord rec;
  rec.vault_uuid = SharedString::copy_of("vault");
  rec.accessor_uuid = SharedString::copy_of("acc");
  rec.accessor_type = AccessorType::kGroup;
  rec.acl = 0xFFFF'FFFFu;
  auto a = vault_access_from_record(rec);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->vault_uuid, "vault");
  EXPECT_EQ(a->accessor_uuid, "acc");
  EXPECT_EQ(a->accessor_type, sdk::VaultAccessorType::kGroup);
  EXPECT_EQ(a->permissions, 0xFFFF'FFFFu);
  rec.accessor_type = AccessorType::kUser;
  EXPECT_EQ(vault_access_from_record(rec)->accessor_type, sdk::VaultAccessorType::kUser);
  rec.accessor_type = AccessorType::kBroker;
  EXPECT_EQ(vault_access_from_record(rec)->accessor_type, sdk::VaultAccessorType::kBroker);

  rec.acl = 0x1'0000'0000u;
  auto wide = vault_access_from_record(rec);
  ASSERT_FALSE(wide);
  EXPECT_EQ(wide.error().kind(), sdk::SdkErrorKind::kInternal);
}

TEST(ItemBatchErrorToSdk, Table) {
  using T = sdk::ItemBatchErrorType;
  const struct {
    ItemFailureKind kind;
    T type;
    std::optional<std::string> message;
  } cases[] = {
      {ItemFailureKind::kInactiveSession, T::kInternal, "operation failed due to inactive session"},
      {ItemFailureKind::kBadRequest, T::kInternal, "bad request sent to the server"},
      {ItemFailureKind::kPermissionDenied, T::kItemStatusPermissionError, std::nullopt},
      {ItemFailureKind::kInternalServerError, T::kInternal, "internal server error"},
      {ItemFailureKind::kIncorrectItemVersion, T::kItemStatusIncorrectItemVersion, std::nullopt},
      {ItemFailureKind::kFileNotFound, T::kItemStatusFileNotFound, std::nullopt},
      {ItemFailureKind::kItemTooBig, T::kItemStatusTooBig, std::nullopt},
      {ItemFailureKind::kOther, T::kInternal, "an unknown error occurred"},
  };
  for (const auto& c : cases) {
    auto e = item_batch_error_to_sdk(c.kind);
    EXPECT_EQ(e.type, c.type);
    EXPECT_EQ(e.message, c.message);
  }
}

TEST(IdCharacters, UnicodeAlphanumericsSpaceAndThreeMarks) {
  for (const char* ok :
       {"", "field_1", "Feld 2", "mot-cl\xC3\xA9.x", "\xC2\xB2", "\xE2\x85\xA0" /* Ⅰ, Nl */,
        "\xE4\xB8\xAD\xE6\x96\x87", "\xD9\xA3" /* Arabic-Indic three, Nd */}) {
    EXPECT_TRUE(id_has_only_allowed_characters(ok)) << ok;
  }
  for (const char* bad : {"a\tb", "a/b", "a:b", "\xC3\xBC!",
                          "a\xC2\xA0"
                          "b" /* no-break space */,
                          "\xF0\x9F\x98\x80", "a\xFF", "\xE2\x80\x8B"}) {
    EXPECT_FALSE(id_has_only_allowed_characters(bad)) << bad;
  }
}

TEST(FileEntries, SortedByIdBytesStably) {
  auto entry = [](const char* id, const char* name) {
    return ItemFileEntry{name, SharedString::copy_of(id), 1, "s", "f"};
  };
  std::vector<ItemFileEntry> a{entry("ab", "1"), entry("a", "2"), entry("B", "3"), entry("a", "4")};
  std::vector<ItemFileEntry> b{entry("B", "3"), entry("a", "2"), entry("ab", "1"), entry("a", "4")};
  sort_file_entries(a);
  sort_file_entries(b);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a[0].file_name, "3");
  EXPECT_EQ(a[1].file_name, "2");
  EXPECT_EQ(a[2].file_name, "4");
  EXPECT_EQ(a[3].file_name, "1");
  EXPECT_TRUE(file_entry_less(entry("a", ""), entry("\xC3\xA9", "")));  // bytes compare unsigned
  EXPECT_EQ(item_file_entry(file("id", "n", 7, "s", "f")),
            (ItemFileEntry{"n", SharedString::copy_of("id"), 7, "s", "f"}));
}

}  // namespace
}  // namespace qv::item_conversion
