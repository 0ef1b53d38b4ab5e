#include "qv/item_conversion/sdk_item.h"

#include "qv/model_item/utilities.h"
#include "qv/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qv::item_conversion {
namespace {

using model_item::FieldKind;
using model_item::ModelItem;
using model_item::SectionField;
using model_item::SectionFieldValue;
using Kind = model_item::ModelItemCategory::Kind;

const SharedString kVault = SharedString::copy_of("abcdefghijklmnopqrstuvwxyz");

ModelItem model(Kind kind) {
  ModelItem m;
  m.category = model_item::ModelItemCategory(kind);
  m.id = SharedString::copy_of("itemitemitemitemitemitemit");
  m.overview.title = "Title";
  m.version = 3;
  m.created_at = 1'700'000'000;
  m.updated_at = 1'700'000'100;
  return m;
}

SectionField text_field(FieldKind kind, const char* id, const char* value) {
  return model_item::model_item_field_new(id, "t", SectionFieldValue::of_text(kind, value));
}

TEST(CategoryTable, CodesAndInverse) {
  const struct {
    const char* code;
    sdk::ItemCategory category;
  } cases[] = {
      {"001", sdk::ItemCategory::kLogin},
      {"002", sdk::ItemCategory::kCreditCard},
      {"003", sdk::ItemCategory::kSecureNote},
      {"004", sdk::ItemCategory::kIdentity},
      {"005", sdk::ItemCategory::kPassword},
      {"006", sdk::ItemCategory::kDocument},
      {"100", sdk::ItemCategory::kSoftwareLicense},
      {"101", sdk::ItemCategory::kBankAccount},
      {"102", sdk::ItemCategory::kDatabase},
      {"103", sdk::ItemCategory::kDriverLicense},
      {"104", sdk::ItemCategory::kOutdoorLicense},
      {"105", sdk::ItemCategory::kMembership},
      {"106", sdk::ItemCategory::kPassport},
      {"107", sdk::ItemCategory::kRewards},
      {"108", sdk::ItemCategory::kSocialSecurityNumber},
      {"109", sdk::ItemCategory::kRouter},
      {"110", sdk::ItemCategory::kServer},
      {"111", sdk::ItemCategory::kEmail},
      {"112", sdk::ItemCategory::kApiCredentials},
      {"113", sdk::ItemCategory::kMedicalRecord},
      {"114", sdk::ItemCategory::kSshKey},
      {"115", sdk::ItemCategory::kCryptoWallet},
      {"910", sdk::ItemCategory::kPerson},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sdk_category_from_model(model_item::parse_item_category_code(c.code)), c.category)
        << c.code;
    EXPECT_EQ(model_item::item_category_code_text(model_category_from_sdk(c.category)).view(),
              c.code);
  }
  for (const char* code : {"116", "099", "900", "909", "912", "0$$", "777", ""})
    EXPECT_EQ(sdk_category_from_model(model_item::parse_item_category_code(code)),
              sdk::ItemCategory::kUnsupported);
  EXPECT_EQ(model_category_from_sdk(sdk::ItemCategory::kUnsupported),
            model_item::ModelItemCategory::unknown("unsupported"));
}

TEST(SdkItemFromModel, LoginBuiltInsWebsitesAndIdentity) {
  ModelItem m = model(Kind::kLogin);
  model_item::LoginField u, other, p;
  u.value = model_item::SecretText("ann");
  u.designation = "username";
  other.value = model_item::SecretText("x");
  other.designation = "pin";
  p.value = model_item::SecretText("hunter2");
  p.designation = "password";
  m.details.login_fields = {u, other, p};
  m.overview.url = "https://legacy.example";
  m.overview.tags = {"b", "a"};
  m.details.notes_plain = model_item::SecretText("note");
  auto r = sdk_item_from_model_item(m, kVault);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->fields.size(), 2u);
  EXPECT_EQ(r->fields[0].id, "username");
  EXPECT_EQ(r->fields[0].title, "username");
  EXPECT_EQ(r->fields[0].field_type, sdk::ItemFieldType::kText);
  EXPECT_EQ(r->fields[0].value.view(), "ann");
  EXPECT_FALSE(r->fields[0].section_id);
  EXPECT_EQ(r->fields[1].id, "password");
  EXPECT_EQ(r->fields[1].field_type, sdk::ItemFieldType::kConcealed);
  EXPECT_EQ(r->fields[1].value.view(), "hunter2");
  ASSERT_EQ(r->websites.size(), 1u);
  EXPECT_EQ(r->websites[0], (sdk::Website{"https://legacy.example", "",
                                          sdk::AutofillBehavior::kAnywhereOnWebsite}));
  EXPECT_TRUE(item_has_unsupported_fields(m));
  EXPECT_TRUE(r->id.same_storage(m.id));
  EXPECT_TRUE(r->vault_id.same_storage(kVault));
  EXPECT_EQ(r->notes.view(), "note");
  EXPECT_EQ(r->tags, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(r->version, 3u);
  EXPECT_EQ(r->created_at, (time::OffsetDateTime{2023, 11, 14, 22, 13, 20, 0, 0}));
}

TEST(SdkItemFromModel, PasswordAndOtherCategories) {
  auto password = sdk_item_from_model_item(model(Kind::kPassword), kVault);
  ASSERT_TRUE(password);
  ASSERT_EQ(password->fields.size(), 1u);
  EXPECT_EQ(password->fields[0].id, "password");
  EXPECT_EQ(password->fields[0].value.view(), "");

  ModelItem server = model(Kind::kServer);
  server.overview.urls = {
      model_item::ItemUrl{"https://a", "A", model_item::UrlMatchMode::kHost, std::nullopt}};
  server.details.password = model_item::SecretText("hidden");
  auto r = sdk_item_from_model_item(server, kVault);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->websites.empty());
  EXPECT_TRUE(r->fields.empty());
  EXPECT_EQ(r->category, sdk::ItemCategory::kServer);
}

TEST(SdkItemFromModel, SectionFieldsByKind) {
  ModelItem m = model(Kind::kIdentity);
  model_item::Section s = model_item::Section::make("sec", "Section");
  s.fields.push_back(text_field(FieldKind::kString, "str", "plain"));
  s.fields.push_back(text_field(FieldKind::kGender, "g", "f"));
  s.fields.push_back(text_field(FieldKind::kConcealed, "c", "secret"));
  SectionFieldValue date;
  date.kind = FieldKind::kDate;
  date.date = model_item::DateValue{19'782 * 86'400 + 12 * 3600 + 60,
                                    std::nullopt};  // 2024-02-29 12:01 UTC
  s.fields.push_back(model_item::model_item_field_new("d", "Date", date));
  SectionFieldValue my;
  my.kind = FieldKind::kMonthYear;
  my.month_year = model_item::MonthYearValue{model_item::MonthYear{202503}, std::nullopt};
  s.fields.push_back(model_item::model_item_field_new("my", "MY", my));
  SectionFieldValue wide = my;
  wide.month_year->value.value = 6'553'600;
  s.fields.push_back(model_item::model_item_field_new("wide", "Wide", wide));
  SectionFieldValue address;
  address.kind = FieldKind::kAddress;
  address.address = model_item::AddressValue{"1 Main St", "Springfield", "us", "62704", "IL"};
  s.fields.push_back(model_item::model_item_field_new("addr", "Address", address));
  SectionFieldValue no_address;
  no_address.kind = FieldKind::kAddress;
  s.fields.push_back(model_item::model_item_field_new("addr2", "Address", no_address));
  SectionFieldValue ref;
  ref.kind = FieldKind::kReference;
  ref.reference = SharedString::copy_of("refrefrefrefrefrefrefrefre");
  s.fields.push_back(model_item::model_item_field_new("ref", "Ref", ref));
  SectionFieldValue formatted;
  formatted.kind = FieldKind::kFormattedText;
  s.fields.push_back(model_item::model_item_field_new("fmt", "Formatted", formatted));
  SectionFieldValue file;
  file.kind = FieldKind::kFile;
  model_item::DocumentAttributes attrs;
  attrs.file_name = "f.txt";
  attrs.document_id = SharedString::copy_of("fileid");
  attrs.unencrypted_size = 12;
  file.file = attrs;
  s.fields.push_back(model_item::model_item_field_new("file", "", file));
  SectionFieldValue bare_file;
  bare_file.kind = FieldKind::kFile;
  s.fields.push_back(model_item::model_item_field_new("bare", "", bare_file));
  s.fields.push_back(text_field(FieldKind::kTotp, "TOTP_x", "not base32 !"));
  s.fields.push_back(text_field(FieldKind::kSshKey, "private_key", "not a key"));
  m.details.sections = {s};

  auto r = sdk_item_from_model_item(m, kVault);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->sections, (std::vector<sdk::ItemSection>{{"sec", "Section"}}));
  const auto& f = r->fields;
  ASSERT_EQ(f.size(), 12u);
  EXPECT_EQ(f[0].field_type, sdk::ItemFieldType::kText);
  EXPECT_EQ(f[0].section_id, "sec");
  EXPECT_EQ(f[1].field_type, sdk::ItemFieldType::kText);
  EXPECT_EQ(f[2].field_type, sdk::ItemFieldType::kConcealed);
  EXPECT_EQ(f[3].value.view(), "2024-02-29");
  EXPECT_EQ(f[4].value.view(), "03/2025");
  EXPECT_EQ(f[5].value.view(), "");
  EXPECT_EQ(f[6].field_type, sdk::ItemFieldType::kAddress);
  EXPECT_FALSE(f[6].value.empty());
  EXPECT_EQ(f[6].details, sdk::ItemFieldDetails(std::optional(sdk::AddressFieldDetails{
                              "1 Main St", "Springfield", "us", "62704", "IL"})));
  EXPECT_EQ(f[7].details, sdk::ItemFieldDetails(std::optional<sdk::AddressFieldDetails>()));
  EXPECT_EQ(f[8].field_type, sdk::ItemFieldType::kReference);
  EXPECT_EQ(f[8].value.view(), "refrefrefrefrefrefrefrefre");
  EXPECT_EQ(f[9].field_type, sdk::ItemFieldType::kUnsupported);
  EXPECT_EQ(f[9].id, "fmt");
  EXPECT_EQ(f[9].title, "Formatted");
  EXPECT_FALSE(f[9].section_id);
  EXPECT_EQ(f[10].field_type, sdk::ItemFieldType::kTotp);
  EXPECT_EQ(f[10].value.view(), "not base32 !");
  ASSERT_TRUE(f[10].details);
  const auto& otp = std::get<sdk::OtpFieldDetails>(*f[10].details);
  EXPECT_FALSE(otp.code);
  EXPECT_EQ(otp.error_message, "unable to generate one-time password: SecretNotBase32");
  EXPECT_EQ(f[11].field_type, sdk::ItemFieldType::kSshKey);
  EXPECT_EQ(f[11].value.view(), "not a key");
  EXPECT_EQ(f[11].details, sdk::ItemFieldDetails(std::optional<sdk::SshKeyAttributes>()));
  ASSERT_EQ(r->files.size(), 1u);
  EXPECT_EQ(r->files[0],
            (sdk::ItemFile{sdk::FileAttributes{"f.txt", SharedString::copy_of("fileid"), 12}, "sec",
                           "file"}));
  EXPECT_TRUE(item_has_unsupported_fields(m));
  m.details.sections[0].fields.erase(m.details.sections[0].fields.begin() + 9);
  EXPECT_FALSE(item_has_unsupported_fields(m));
}

TEST(SdkItemFromModel, SshKeyDetailsFromTheStoredKey) {
  if (std::system("command -v ssh-keygen >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ssh-keygen is not installed";
  const qv::testing::TempDir dir;
  const std::string d = dir.path().string();
  ASSERT_EQ(
      std::system(
          ("ssh-keygen -q -t rsa -b 3072 -N '' -C '' -f " + d + "/k >/dev/null 2>&1").c_str()),
      0);
  std::string pem;
  {
    FILE* in = std::fopen((d + "/k").c_str(), "r");
    char buf[512];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) pem.append(buf, n);
    std::fclose(in);
  }
  std::system(("rm -rf " + d).c_str());
  ModelItem m = model(Kind::kSshKey);
  model_item::Section s = model_item::Section::make("", "");
  s.fields.push_back(text_field(FieldKind::kSshKey, "private_key", pem.c_str()));
  m.details.sections = {s};
  auto r = sdk_item_from_model_item(m, kVault);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->fields.size(), 1u);
  const auto& attributes = std::get<std::optional<sdk::SshKeyAttributes>>(*r->fields[0].details);
  ASSERT_TRUE(attributes);
  EXPECT_EQ(attributes->key_type, "RSA, 3072-bit");
  EXPECT_TRUE(attributes->public_key.starts_with("ssh-rsa "));
  EXPECT_TRUE(attributes->fingerprint.starts_with("SHA256:"));
  EXPECT_EQ(r->fields[0].value.view(), pem);
  EXPECT_EQ(ssh_key_type_text(model_item::SshKeyType::ed25519()), "Ed25519");
}

TEST(SdkItemFromModel, FailuresInStepOrder) {
  auto message = [](const ModelItem& m) {
    auto r = sdk_item_from_model_item(m, kVault);
    EXPECT_FALSE(r);
    if (r) return std::string();
    EXPECT_EQ(r.error().kind(), sdk::SdkErrorKind::kInternal);
    return r.error().message();
  };
  const std::string internal = sdk::SdkError::internal("").message();
  ModelItem m = model(Kind::kDocument);
  m.version = 4'294'967'295u;
  EXPECT_TRUE(sdk_item_from_model_item(m, kVault));
  m.version = 4'294'967'296u;
  m.created_at = 253'402'300'800;
  EXPECT_EQ(message(m), internal + "failed to convert item metadata version to u32");
  m.version = 1;
  EXPECT_EQ(message(m), internal + "failed to convert to UTC");
  m.created_at = -377'705'116'800;
  EXPECT_TRUE(sdk_item_from_model_item(m, kVault));
  m.updated_at = -377'705'116'801;
  EXPECT_EQ(message(m), internal + "failed to convert to UTC");

  model_item::DocumentAttributes doc;
  doc.file_name = "d.pdf";
  m.details.document_attributes = doc;
  EXPECT_EQ(message(m), internal + "missing document ID");
  m.details.document_attributes->document_id = SharedString::copy_of("doc");
  m.details.document_attributes->unencrypted_size = 1ull << 32;
  EXPECT_EQ(message(m), internal + "failed to convert to u32");
  m.details.document_attributes->unencrypted_size = 5;
  m.updated_at = 0;
  auto ok = sdk_item_from_model_item(m, kVault);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->document, (sdk::FileAttributes{"d.pdf", SharedString::copy_of("doc"), 5}));
  EXPECT_EQ(ok->created_at.year, -9999);
}

TEST(SdkItemOverviewFromModel, StatesAndWebsites) {
  ListedItemOverview o;
  o.category_code = SharedString::copy_of("110");
  o.title = "t";
  o.websites = {
      model_item::ItemUrl{"https://a", "A", model_item::UrlMatchMode::kNever, std::nullopt}};
  o.state = model_item::ItemState::kArchived;
  auto r = sdk_item_overview_from_model(std::move(o));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->category, sdk::ItemCategory::kServer);
  ASSERT_EQ(r->websites.size(), 1u);
  EXPECT_EQ(r->websites[0].autofill_behavior, sdk::AutofillBehavior::kNever);
  EXPECT_EQ(r->state, sdk::ItemState::kArchived);
  ListedItemOverview deleted;
  deleted.state = model_item::ItemState::kDeleted;
  auto d = sdk_item_overview_from_model(std::move(deleted));
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().message(), "Cannot convert from Deleted item state");
}

// Every category goes out to the host and comes back as the same SDK item.
TEST(RoundTrip, SdkToModelToSdkForEveryCategory) {
  for (int c = 0; c <= static_cast<int>(sdk::ItemCategory::kUnsupported); ++c) {
    const auto category = static_cast<sdk::ItemCategory>(c);
    sdk::Item in;
    in.id = SharedString::copy_of("itemitemitemitemitemitemit");
    in.title = "Title";
    in.category = category;
    in.vault_id = kVault;
    in.version = 7;
    in.tags = {"x"};
    in.notes = SecretString("n");
    in.sections = {sdk::ItemSection{"s", "S"}};
    sdk::ItemField text;
    text.id = "f";
    text.title = "F";
    text.section_id = "s";
    text.value = SecretString("v");
    in.fields.push_back(clone(text));
    sdk::ItemField date = clone(text);
    date.id = "d";
    date.field_type = sdk::ItemFieldType::kDate;
    date.value = SecretString("2024-02-29");
    in.fields.push_back(std::move(date));
    if (category == sdk::ItemCategory::kLogin || category == sdk::ItemCategory::kPassword) {
      sdk::ItemField pw;
      pw.id = "password";
      pw.title = "password";
      pw.field_type = sdk::ItemFieldType::kConcealed;
      pw.value = SecretString("correct horse battery staple");
      in.fields.insert(in.fields.begin(), std::move(pw));
      in.websites = {sdk::Website{"https://e.example", "e", sdk::AutofillBehavior::kExactDomain}};
    }
    std::vector<model_item::DocumentAttributes> stored;
    if (category == sdk::ItemCategory::kDocument) {
      model_item::DocumentAttributes d;
      d.file_name = "d.pdf";
      d.document_id = SharedString::copy_of("doc");
      d.unencrypted_size = 9;
      stored.push_back(d);
      in.document = sdk::FileAttributes{"d.pdf", SharedString::copy_of("doc"), 9};
    }
    sdk::Item expected = clone(in);
    auto m = model_item_from_sdk_item(std::move(in), stored);
    if (category == sdk::ItemCategory::kUnsupported) {
      ASSERT_FALSE(m);
      EXPECT_EQ(m.error().message(),
                "invalid user input: encountered the following errors: An unsupported item "
                "category was specified");
      continue;
    }
    ASSERT_TRUE(m) << c << ": " << m.error().message();
    if (category == sdk::ItemCategory::kLogin || category == sdk::ItemCategory::kPassword) {
      EXPECT_TRUE(m->overview.ps);
    }
    auto back = sdk_item_from_model_item(*m, kVault);
    ASSERT_TRUE(back) << c;
    back->created_at = expected.created_at;
    back->updated_at = expected.updated_at;
    EXPECT_EQ(*back, expected) << c;
  }
}

TEST(ModelItemFromSdk, BuiltInsLooseFieldsAndDocument) {
  sdk::Item in;
  in.id = SharedString::copy_of("itemitemitemitemitemitemit");
  in.category = sdk::ItemCategory::kLogin;
  in.vault_id = kVault;
  sdk::ItemField user;
  user.id = "username";
  user.value = SecretString("ann");
  sdk::ItemField loose;
  loose.id = "other";
  loose.value = SecretString("o");
  in.fields.push_back(std::move(user));
  in.fields.push_back(std::move(loose));
  auto m = model_item_from_sdk_item(std::move(in), {});
  ASSERT_TRUE(m);
  ASSERT_EQ(m->details.login_fields.size(), 1u);
  const auto& lf = m->details.login_fields[0];
  EXPECT_EQ(lf.value.view(), "ann");
  EXPECT_EQ(lf.type, "T");
  EXPECT_EQ(lf.designation, "username");
  ASSERT_EQ(m->details.sections.size(), 1u);
  EXPECT_EQ(m->details.sections[0].name, "");
  ASSERT_EQ(m->details.sections[0].fields.size(), 1u);
  EXPECT_EQ(m->details.sections[0].fields[0].id, "other");
  EXPECT_FALSE(m->details.notes_plain);
  EXPECT_FALSE(m->overview.ps);

  sdk::Item doc;
  doc.id = SharedString::copy_of("itemitemitemitemitemitemit");
  doc.category = sdk::ItemCategory::kDocument;
  doc.vault_id = kVault;
  doc.document = sdk::FileAttributes{"d.pdf", SharedString::copy_of("doc"), 10};
  model_item::DocumentAttributes stored;
  stored.file_name = "d.pdf";
  stored.document_id = SharedString::copy_of("doc");
  stored.unencrypted_size = 9;
  auto bad = model_item_from_sdk_item(std::move(doc), std::vector{stored});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), sdk::SdkErrorKind::kInternal);

  sdk::Item a, b;
  b.category = sdk::ItemCategory::kServer;
  EXPECT_EQ(ensure_item_category_unchanged(a, a), std::vector<std::string>{});
  EXPECT_EQ(ensure_item_category_unchanged(a, b),
            std::vector<std::string>{"can't update the item's category"});
}

}  // namespace
}  // namespace qv::item_conversion
