#include "qv/secret_resolution/resolve.h"

#include "fake_source.h"
#include "qv/ssh/ssh_keys.h"
#include "qv/totp/totp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <variant>

namespace qv::secret_resolution {
namespace {

using model_item::FieldKind;
using model_item::ItemState;
using model_item::LoginField;
using model_item::ModelItem;
using model_item::SecretText;
using model_item::Section;
using model_item::SectionField;
using secret_reference::ResolveErrorKind;
using testing::FakeSource;
using testing::object_id;
using K = ResolveErrorKind;

constexpr std::uint64_t kNow = 1'700'000'000;
std::uint64_t fixed_clock() { return kNow; }

// A throwaway Ed25519 key made for these tests.
constexpr std::string_view kEd25519Pem =
    "-----BEGIN PRIVATE KEY-----\n"
    "MC4CAQAwBQYDK2VwBCIEIDsct/wiJcQKTfljZoVjviwap3ZgxUfWFIz1LP6m4b4v\n"
    "-----END PRIVATE KEY-----\n";
constexpr std::string_view kOtp = "otpauth://totp/Me?secret=JBSWY3DPEHPK3PXP";

SectionField field(std::string title, std::string id, FieldKind kind, std::string_view text = "") {
  SectionField f;
  f.title = std::move(title);
  f.id = std::move(id);
  f.value = model_item::SectionFieldValue::of_text(kind, text);
  f.value.kind = kind;
  return f;
}

Section section(std::string name, std::string title, std::vector<SectionField> fields) {
  Section s = Section::make(std::move(name), std::move(title));
  s.fields = std::move(fields);
  return s;
}

LoginField login(std::string id, std::optional<std::string> designation, std::string_view value) {
  LoginField f;
  f.id = std::move(id);
  f.designation = std::move(designation);
  f.value = SecretText(value);
  return f;
}

model_item::DocumentAttributes file_attrs(std::string name) {
  model_item::DocumentAttributes a;
  a.file_name = std::move(name);
  return a;
}

SectionField ssh_field(std::string title, std::string_view pem, bool with_metadata = true) {
  SectionField f = field(std::move(title), "sshkey", FieldKind::kSshKey, pem);
  if (with_metadata)
    f.value.ssh_key = model_item::SshKeyFieldAttributes{
        SecretText(pem), "ssh-ed25519 AAAAPUB", "SHA256:FP", model_item::SshKeyType::rsa(4096)};
  return f;
}

class ResolveTest : public ::testing::Test {
 protected:
  const std::string vault_ = object_id("v1");
  FakeSource source_;

  void SetUp() override { source_.add_vault(vault_, "Private"); }

  Result<SecretString, SecretReferenceResolveError> resolve(std::string_view text) {
    return resolve_secret_reference(source_, text, fixed_clock);
  }
};

// What a field segment names among an item's things, in both passes.
TEST_F(ResolveTest, FieldSelection) {
  ModelItem& login_item = source_.add_item(vault_, object_id("i1"), "Login");
  login_item.details.login_fields = {login("user", "username", "alice"),
                                     login("pw", "password", "hunter2"),
                                     login("plain", std::nullopt, "untagged")};
  login_item.details.notes_plain = SecretText("my notes");
  login_item.details.sections = {
      section("s1", "", {field("pin", "p1", FieldKind::kConcealed, "1234")}),
      section("contact", "Contact",
              {field("email", "e1", FieldKind::kEmail, "a@example.com"),
               field("pin", "p2", FieldKind::kConcealed, "9999")}),
      section("web", "Web", {field("email", "e2", FieldKind::kEmail, "b@example.com")}),
  };

  ModelItem& dup = source_.add_item(vault_, object_id("i2"), "Dup");
  dup.details.login_fields = {login("pw", "password", "x")};
  dup.details.sections = {section("s", "", {field("password", "f", FieldKind::kConcealed, "y")})};

  ModelItem& values = source_.add_item(vault_, object_id("i3"), "Values");
  values.details.password = SecretText("top-level");
  SectionField date = field("date", "d", FieldKind::kDate);
  date.value.date = model_item::DateValue{1714564860, std::nullopt};  // 2024-05-01 12:01:00 UTC
  SectionField month = field("expiry", "m", FieldKind::kMonthYear);
  month.value.month_year = model_item::MonthYearValue{{203105}, std::nullopt};
  SectionField address = field("address", "a", FieldKind::kAddress);
  address.value.address = model_item::AddressValue{"1 Main St", "Springfield", "us", "62704", "IL"};
  SectionField ref = field("linked", "r", FieldKind::kReference);
  ref.value.reference = SharedString::copy_of("otheritem");
  SectionField attached = field("attachment", "att", FieldKind::kFile);
  attached.value.file = file_attrs("notes.txt");
  SectionField binary = field("binary", "bin", FieldKind::kFile);
  binary.value.file = file_attrs("blob.bin");
  SectionField bare_file = field("bare", "bare", FieldKind::kFile);
  values.details.sections = {
      section("s", "",
              {date, month, address, ref, field("sso", "sso", FieldKind::kSsoLogin), attached,
               binary, bare_file, field("code", "totp", FieldKind::kTotp, kOtp)})};
  values.details.document_attributes = file_attrs("doc.txt");
  source_.add_file("notes.txt", "file text");
  source_.add_file("blob.bin", "\xff\xfe");
  source_.add_file("doc.txt", "document text");

  ModelItem& ssh = source_.add_item(vault_, object_id("i4"), "Key");
  ssh.details.sections = {section("k", "Key", {ssh_field("private key", kEd25519Pem)})};

  struct Case {
    std::string tail;  // after "qv://<vault>/"
    std::variant<std::string, K> want;
  };
  const Case kCases[] = {
      {"Login/username", "alice"},
      {"Login/password", "hunter2"},
      {"Login/USER", "alice"},  // by identifier, any case
      {"Login/notesPlain", "my notes"},
      {"Login/NOTES", "my notes"},
      {"Login/pin", "1234"},            // the untitled section wins in the first pass
      {"Login/email", K::kManyFields},  // second pass: two titled sections
      {"Login/Contact/pin", "9999"},    // a section segment searches only that section
      {"Login/contact/password", K::kNoField},
      {"Login/Nowhere/pin", K::kNoSection},
      {"Login/", "untagged"},  // the login field without a designation
      {"Dup/password", K::kManyFields},
      {"Values/password", "top-level"},
      {"Values/date", "2024-05-01"},
      {"Values/expiry", "05/2031"},
      {"Values/address", "1 Main St, Springfield IL 62704, us"},
      {"Values/linked", "otheritem"},
      {"Values/sso", K::kOther},           // "unable to read value from field"
      {"Values/attachment", K::kNoField},  // a file field goes by its file's name
      {"Values/notes.txt", "file text"},
      {"Values/att", "file text"},                 // or by its identifier
      {"Values/att?attribute=totp", "file text"},  // the attribute is ignored for files
      {"Values/blob.bin", K::kFileNotText},
      {"Values/bare", K::kOther},  // a file field without attributes has no text
      {"Values/doc.txt", "document text"},
      {"Values/code", std::string(kOtp)},  // without the attribute: the stored text
      {"Key/public key", "ssh-ed25519 AAAAPUB"},
      {"Key/public_key", "ssh-ed25519 AAAAPUB"},
      {"Key/fingerprint", "SHA256:FP"},
      {"Key/key_type", "rsa"},
      {"Key/private key", std::string(kEd25519Pem)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.tail);
    auto got = resolve("qv://" + vault_ + "/" + c.tail);
    if (const auto* text = std::get_if<std::string>(&c.want)) {
      ASSERT_TRUE(got) << to_text(got.error());
      EXPECT_EQ(got->view(), *text);
    } else {
      ASSERT_FALSE(got) << got->view();
      EXPECT_EQ(got.error().kind, std::get<K>(c.want)) << to_text(got.error());
    }
  }
  EXPECT_EQ(to_text(resolve("qv://" + vault_ + "/Values/sso").error()),
            "unable to read value from field");
  EXPECT_EQ(source_.count("list_vaults"), 0u);  // every vault segment was an identifier
}

TEST_F(ResolveTest, SshKeyWithoutMetadataEndsTheFirstPass) {
  ModelItem& item = source_.add_item(vault_, object_id("i1"), "Key");
  item.details.password = SecretText("pw");
  item.details.sections = {section("k", "Key", {ssh_field("key", kEd25519Pem, false)})};
  auto got = resolve("qv://" + vault_ + "/Key/password");
  ASSERT_FALSE(got);
  EXPECT_EQ(to_text(got.error()),
            "unable to retrieve SSH Key field, verify that private key isn't malformed");
  EXPECT_EQ(resolve("qv://" + vault_ + "/Key/Key/key")->view(), kEd25519Pem);
}

TEST_F(ResolveTest, Attributes) {
  ModelItem& item = source_.add_item(vault_, object_id("i1"), "Two");
  item.details.password = SecretText("pw");
  item.details.sections = {section(
      "s", "",
      {field("code", "TOTP_1", FieldKind::kTotp, kOtp),
       field("hidden", "c", FieldKind::kConcealed, kOtp), ssh_field("private key", kEd25519Pem)})};
  ModelItem& bad = source_.add_item(vault_, object_id("i3"), "Bad");
  bad.details.sections = {section("s", "", {ssh_field("bad key", "junk")})};
  ModelItem& copy = source_.add_item(vault_, object_id("i2"), "Copy");
  copy.details.sections = {section("s", "", {ssh_field("private key", kEd25519Pem)})};

  const std::string code = totp::totp_code_at(kOtp, kNow)->code;
  const std::string base = "qv://" + vault_ + "/Two/";
  EXPECT_EQ(resolve(base + "code?attribute=totp")->view(), code);
  EXPECT_EQ(resolve(base + "code?attribute=otp")->view(), code);
  EXPECT_NE(
      resolve_secret_reference(source_, base + "code?attribute=totp", [] { return kNow + 30; })
          ->view(),
      code);

  struct Case {
    const char* tail;
    K want;
  };
  const Case kErrors[] = {
      {"hidden?attribute=totp", K::kTotpOnNonTotpField},
      {"password?attribute=totp", K::kTotpOnNonTotpField},
      {"key_type?ssh-format=openssh", K::kSshFormatOnNonKeyField},
      {"code?ssh-format=openssh", K::kSshFormatOnNonKeyField},
  };
  for (const Case& c : kErrors) {
    SCOPED_TRACE(c.tail);
    auto got = resolve(base + c.tail);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, c.want);
  }

  auto bad_key = resolve("qv://" + vault_ + "/Bad/bad key?ssh-format=openssh");
  ASSERT_FALSE(bad_key);
  EXPECT_EQ(to_text(bad_key.error()),
            "unable to properly parse private key, verify that private key isn't malformed");

  auto a = resolve(base + "private key?ssh-format=openssh");
  auto b = resolve(base + "private key?ssh-format=openssh");
  auto other = resolve("qv://" + vault_ + "/Copy/private key?ssh-format=openssh");
  ASSERT_TRUE(a && b && other);
  EXPECT_EQ(a->view(), b->view());
  EXPECT_NE(a->view(), other->view());
  EXPECT_EQ(a->view().rfind("-----BEGIN OPENSSH PRIVATE KEY-----", 0), 0u);
  // The written key reads back as the same key.
  auto reread = ssh::ssh_private_key_parse_pem(a->view(), std::nullopt);
  auto original = ssh::ssh_private_key_parse_pem(kEd25519Pem, std::nullopt);
  ASSERT_TRUE(reread && original);
  EXPECT_EQ(ssh::ssh_public_key_to_openssh_text(ssh::ssh_public_key_of_private(*reread)),
            ssh::ssh_public_key_to_openssh_text(ssh::ssh_public_key_of_private(*original)));
}

TEST_F(ResolveTest, TotpCodeFailureCarriesTheOneTimePasswordError) {
  ModelItem& item = source_.add_item(vault_, object_id("i1"), "T");
  item.details.sections = {section("s", "", {field("code", "TOTP_1", FieldKind::kTotp, "!!")})};
  auto got = resolve("qv://" + vault_ + "/T/code?attribute=totp");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, K::kTotpCode);
  EXPECT_EQ(to_text(got.error()), "TOTP code could not be generated: SecretNotBase32");
}

// Vault and item lookup: identifiers first, then names and titles, compared
// after full Unicode lower-casing.
TEST_F(ResolveTest, VaultAndItemLookup) {
  const std::string shared1 = object_id("v2"), shared2 = object_id("v3"), keys = object_id("v4");
  source_.add_vault(shared1, "Shared");
  source_.add_vault(shared2, "SHARED");
  source_.add_vault(keys, "\u212Aeys");  // KELVIN SIGN lower-cases to "k"
  auto pw = [](ModelItem& item, const char* text) { item.details.password = SecretText(text); };
  pw(source_.add_item(vault_, object_id("i1"), "Bank"), "bank-pw");
  pw(source_.add_item(vault_, object_id("i2"), "Old", ItemState::kArchived), "old");
  pw(source_.add_item(vault_, object_id("i3"), "GitHub"), "g1");
  pw(source_.add_item(vault_, object_id("i4"), "github"), "g2");
  pw(source_.add_item(vault_, object_id("i5"), object_id("i9")), "titled-like-an-id");
  pw(source_.add_item(keys, object_id("k1"), "\u212Aey"), "kelvin");

  struct Case {
    std::string text;
    std::variant<std::string, K> want;
  };
  const Case kCases[] = {
      {"qv://" + vault_ + "/" + object_id("i1") + "/password", "bank-pw"},
      {"qv://private/bank/password", "bank-pw"},
      {"qv://PRIVATE/BANK/password", "bank-pw"},
      {"qv://keys/key/password", "kelvin"},
      {"qv://Private/" + object_id("i2") + "/password", K::kItemNotActive},
      {"qv://Private/Old/password", K::kNoItem},  // archived items have no title
      {"qv://Private/github/password", K::kManyItems},
      {"qv://Private/" + object_id("i9") + "/password", "titled-like-an-id"},
      {"qv://shared/x/password", K::kManyVaults},
      {"qv://nowhere/x/password", K::kNoVault},
      // An identifier whose item is nowhere ends in the name search.
      {"qv://" + vault_ + "/" + object_id("zz") + "/password", K::kNoVault},
      {"Private/Bank/password", K::kParse},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    auto got = resolve(c.text);
    if (const auto* text = std::get_if<std::string>(&c.want)) {
      ASSERT_TRUE(got) << to_text(got.error());
      EXPECT_EQ(got->view(), *text);
    } else {
      ASSERT_FALSE(got) << got->view();
      EXPECT_EQ(got.error().kind, std::get<K>(c.want)) << to_text(got.error());
    }
  }
  EXPECT_EQ(to_text(resolve("nope").error()),
            "the secret reference could not be parsed: secret reference is not prefixed with "
            "\"qv://\"");

  // By identifiers: one get, no listing at all.
  source_.calls.clear();
  ASSERT_TRUE(resolve("qv://" + vault_ + "/" + object_id("i1") + "/password"));
  EXPECT_EQ(source_.calls, std::vector<std::string>{"get_item " + vault_ + " " + object_id("i1")});
}

// One vault without a readable name does not hide the others; it is the
// answer only when nothing else matched.
TEST_F(ResolveTest, VaultsWithoutNames) {
  source_.add_vault(object_id("n1"), std::nullopt, /*with_attributes=*/false);
  source_.add_vault(object_id("n2"), std::nullopt);
  source_.add_item(vault_, object_id("i1"), "Bank").details.password = SecretText("pw");
  EXPECT_EQ(resolve("qv://Private/Bank/password")->view(), "pw");
  auto missing = resolve("qv://Other/Bank/password");
  ASSERT_FALSE(missing);
  EXPECT_EQ(to_text(missing.error()), "vault attributes are missing for the provided vault");
}

TEST_F(ResolveTest, FailuresOfTheItemOperations) {
  using item_api::ItemApiError;
  using item_api::ItemApiErrorKind;
  source_.add_item(vault_, object_id("i1"), "Bank").details.password = SecretText("pw");
  const std::string by_id = "qv://" + vault_ + "/" + object_id("i1") + "/password";

  // The listing fails: the context and the item error's text.
  source_.failures["list_vaults"] = ItemApiError::of(ItemApiErrorKind::kMessage, "boom");
  EXPECT_EQ(to_text(resolve("qv://Private/Bank/password").error()),
            "unable to retrieve vaults: boom");
  source_.failures.clear();

  // A rate limit on the identifier path is not turned into "not found".
  source_.failures["get_item"] =
      ItemApiError::of(ItemApiErrorKind::kRateLimited, "performing an item operation");
  auto limited = resolve(by_id);
  ASSERT_FALSE(limited);
  EXPECT_EQ(limited.error().kind, K::kRateLimited);
  EXPECT_EQ(to_text(limited.error()), "performing an item operation: rate limit exceeded");
  source_.failures["get_item"] =
      ItemApiError::of(ItemApiErrorKind::kTimeout, "performing an item operation");
  EXPECT_EQ(to_text(resolve(by_id).error()), "unable to retrieve item: request timeout");
  source_.failures.clear();

  // Downloads: the context "unable to download file".
  ModelItem& doc = source_.add_item(vault_, object_id("i2"), "Doc");
  doc.details.document_attributes = file_attrs("missing.txt");
  EXPECT_EQ(to_text(resolve("qv://Private/Doc/missing.txt").error()), "file couldn't be found");
  source_.failures["download_file"] = ItemApiError::of(ItemApiErrorKind::kSessionExpired);
  EXPECT_EQ(to_text(resolve("qv://Private/Doc/missing.txt").error()),
            "unable to download file: session expired");
}

TEST(SecretReferenceErrorIntoSdk, KeepsKindsAndAddsContext) {
  using item_api::ItemApiError;
  using I = item_api::ItemApiErrorKind;
  struct Case {
    ItemApiError in;
    K kind;
    const char* text;
  };
  const Case kCases[] = {
      {ItemApiError::of(I::kRateLimited, "x"), K::kRateLimited, "x: rate limit exceeded"},
      {ItemApiError::of(I::kItemNotActive), K::kItemNotActive, "item is not in an active state"},
      {ItemApiError::of(I::kItemNotFound), K::kNoItem,
       "no item matched the secret reference query"},
      {ItemApiError::of(I::kVaultNotFound), K::kNoVault,
       "no vault matched the secret reference query"},
      {ItemApiError::of(I::kFileNotFound), K::kFileNotFound, "file couldn't be found"},
      {ItemApiError::of(I::kTimeout, "x"), K::kTimeout, "ctx: request timeout"},
      {ItemApiError::of(I::kForbidden, "x"), K::kOther,
       "ctx: you do not have the right permissions to perform this action: x"},
  };
  for (const Case& c : kCases) {
    auto e = secret_reference_error_into_sdk(c.in, "ctx");
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(to_text(e), c.text);
  }
}

}  // namespace
}  // namespace qv::secret_resolution
