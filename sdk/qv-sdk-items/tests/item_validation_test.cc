/*
 * Checks the exact messages, and their order, that validation returns for an item about to be
 * written or for item creation parameters. The tests build a small input, break chosen rules and
 * compare the whole message list, so an extra, missing or reordered message fails just like a
 * wrong one. An empty list means the input passed. The field(), list() and item() helpers give
 * valid defaults, so a message points at what the test changed. Two tests also run a placing
 * function on loose fields and validate the result again.
 */
#include "qv/item_conversion/item_validation.h"

#include "qv/sdk/sdk_error.h"

#include <gtest/gtest.h>

namespace qv::item_conversion {
namespace {

using sdk::ItemCategory;
using sdk::ItemFieldType;
using Messages = std::vector<std::string>;

// Lower-case and 26 characters long, which passes as a vault ID; "VAULT" further down does not.
constexpr const char* kVault = "abcdefghijklmnopqrstuvwxyz";
// Ten digits and sixteen letters, 26 characters in all, pass as a reference value. The same text
// in upper case is refused in FieldsAndSections.
constexpr const char* kRef = "0123456789abcdefghijklmnop";

// The defaults give a field that passes on item(): a text field linked to section "s", which
// item() declares. Passing std::nullopt as the section makes a loose field, and whether that
// passes depends on its ID and on the item's category.
sdk::ItemField field(std::string id, ItemFieldType type = ItemFieldType::kText,
                     std::string value = "v", std::optional<std::string> section = "s",
                     std::string title = "T") {
  sdk::ItemField f;
  f.id = std::move(id);
  f.title = std::move(title);
  f.section_id = std::move(section);
  f.field_type = type;
  f.value = SecretString(value);
  return f;
}

// Fields are move-only (their values wipe), so lists are built by moving.
template <class... F>
std::vector<sdk::ItemField> list(F&&... f) {
  // The comma fold pushes from left to right, so the vector keeps the argument order. std::move
  // also empties a named argument, so a field passed by name must not be read afterwards.
  std::vector<sdk::ItemField> v;
  (v.push_back(std::move(f)), ...);
  return v;
}

// Passes validation as it stands for a login. A kDocument item built here still needs a document
// attached before it passes.
sdk::Item item(ItemCategory category = ItemCategory::kLogin) {
  sdk::Item i;
  i.category = category;
  i.vault_id = SharedString::copy_of(kVault);
  i.sections = {sdk::ItemSection{"s", "S"}};
  return i;
}

TEST(ItemValidation, CleanItemsPass) {
  EXPECT_EQ(validate_item_for_write(item()), Messages{});
  sdk::Item bare = item(ItemCategory::kSecureNote);
  // An item may have no sections as long as no field links to one.
  bare.sections.clear();
  EXPECT_EQ(validate_item_for_write(bare), Messages{});
  sdk::Item full = item(ItemCategory::kPassword);
  // The loose "password" field is accepted on a password item. The other fields show what else
  // passes: an ID with a space, an ID with a non-ASCII letter and a dot, a date with an empty
  // value, a lower-case reference and a month-year written as MM/YYYY.
  full.fields = list(field("password", ItemFieldType::kConcealed, "pw", std::nullopt),
                     field("Feld 2"), field("mot-cl\xC3\xA9.x", ItemFieldType::kDate, ""),
                     field("r", ItemFieldType::kReference, kRef),
                     field("m", ItemFieldType::kMonthYear, "03/2025"));
  // Duplicate tags are found by exact comparison, so two tags that differ in case can stand
  // together.
  full.tags = {"A", "a"};
  full.websites = {sdk::Website{"https://example.com", "", {}}};
  full.files = {
      sdk::ItemFile{sdk::FileAttributes{"f.txt", SharedString::copy_of("x"), 1}, "s", "file"}};
  EXPECT_EQ(validate_item_for_write(full), Messages{});
}

TEST(ItemValidation, VaultAndCategory) {
  // The vault ID is left unset, and both problems are reported in one call, the vault first.
  sdk::ItemCreateParams p;
  p.category = ItemCategory::kUnsupported;
  EXPECT_EQ(
      validate_item_create_params(p),
      (Messages{"The vault ID was not specified", "An unsupported item category was specified"}));
  // An ID that is present but malformed gets its own message instead of the "not specified" one.
  p.vault_id = SharedString::copy_of("VAULT");
  p.category = ItemCategory::kLogin;
  EXPECT_EQ(validate_item_create_params(p),
            Messages{"The item creation parameters contained an invalid vault id"});
}

TEST(ItemValidation, Tags) {
  // A message appears once per rule, however many tags break it, and one tag can break several
  // rules. Three empty tags give three messages: empty, entirely blank, and duplicate. The bytes
  // C2 A0 are a no-break space in UTF-8, so that tag counts both as blank and as non-ASCII.
  const struct {
    std::vector<std::string> tags;
    Messages messages;
  } cases[] = {
      {{"a", "a"}, {"tags list contains duplicate tags(s)"}},
      {{"\xC3\xA9"}, {"tags list contains non-ascii characters"}},
      {{"\xC2\xA0"},
       {"tags list contains one or more tags that are entirely spaces or tabs(s)",
        "tags list contains non-ascii characters"}},
      {{"", "", ""},
       {"tags list contains one or more empty tags(s)",
        "tags list contains one or more tags that are entirely spaces or tabs(s)",
        "tags list contains duplicate tags(s)"}},
      {{" \t"}, {"tags list contains one or more tags that are entirely spaces or tabs(s)"}},
  };
  for (const auto& c : cases) {
    sdk::Item i = item();
    i.tags = c.tags;
    EXPECT_EQ(validate_item_for_write(i), c.messages);
  }
}

TEST(ItemValidation, SshKeyFields) {
  // The field has the wrong category around it and also the wrong ID and title ("key" and "T"),
  // and the two rules report separately.
  sdk::Item login = item();
  login.fields = list(field("key", ItemFieldType::kSshKey));
  EXPECT_EQ(validate_item_for_write(login),
            (Messages{"Only items with an SSH key category can contain an SSH key field",
                      "SSH key fields must have ID 'private_key' and title 'private key'"}));

  // Both fields are correct on their own, so what remains are the rules on the item as a whole.
  // The repeated ID is reported twice: once by the check among fields and once by the check across
  // files and fields.
  sdk::Item two = item(ItemCategory::kSshKey);
  two.fields = list(field("private_key", ItemFieldType::kSshKey, "k", "s", "private key"),
                    field("private_key", ItemFieldType::kSshKey, "k", "s", "private key"));
  EXPECT_EQ(validate_item_for_write(two),
            (Messages{"An SSH Key item can only contain one SSH key field",
                      "item contained duplicate field ids. Make sure every id is unique.",
                      "file and field IDs must be unique within an item"}));

  // The title is compared with its case, so a capital P is enough to fail even though the ID is
  // right.
  sdk::Item title = item(ItemCategory::kSshKey);
  title.fields = list(field("private_key", ItemFieldType::kSshKey, "k", "s", "Private key"));
  EXPECT_EQ(validate_item_for_write(title),
            Messages{"SSH key fields must have ID 'private_key' and title 'private key'"});
}

TEST(ItemValidation, FieldsAndSections) {
  sdk::Item i = item();
  // Sections clash by ID alone; the different title "again" does not make this one distinct.
  i.sections.push_back(sdk::ItemSection{"s", "again"});
  i.sections.push_back(sdk::ItemSection{"x:y", ""});
  // Just the first of the two unsupported fields is named. Of the two loose fields, "notes" is
  // refused while "username" is accepted, because the item is a login. r2 and r3 are both valid
  // references and fail only for pointing to the same item.
  i.fields = list(
      field("u1", ItemFieldType::kUnsupported, "", "s", "First"),
      field("u2", ItemFieldType::kUnsupported, "", "s", "Second"), field("a/b"),
      field("lost", ItemFieldType::kText, "v", "s1", "Lost"),
      field("notes", ItemFieldType::kText, "v", std::nullopt),
      field("username", ItemFieldType::kText, "v", std::nullopt),
      field("r1", ItemFieldType::kReference, "", "s", "Empty"),
      field("r2", ItemFieldType::kReference, kRef), field("r3", ItemFieldType::kReference, kRef),
      field("r4", ItemFieldType::kReference, "0123456789ABCDEFGHIJKLMNOP", "s", "Upper"));
  // Messages are grouped by rule and do not follow field order: the bad section ID 'x:y' is
  // reported between two problems with fields.
  EXPECT_EQ(
      validate_item_for_write(i),
      (Messages{"field 'First' had an unsupported field type",
                "item contained duplicate section ids. Make sure every id is unique.",
                "field id 'a/b' must contain only alphanumeric characters or -, _, . and the "
                "whitespace character",
                "section id 'x:y' must contain only alphanumeric characters or -, _, . and the "
                "whitespace character",
                "field Lost was linked to section id 's1', but no section with this id exists",
                "custom field with id 'notes' must be part of a section",
                "reference: Empty does not refer to a valid UUID",
                "reference: Upper does not refer to a valid UUID",
                "Cannot have multiple references to the same item"}));

  // The loose "username" that passed on the login above is refused here, so the exemption depends
  // on the category.
  sdk::Item password = item(ItemCategory::kPassword);
  password.fields = list(field("username", ItemFieldType::kText, "v", std::nullopt));
  EXPECT_EQ(validate_item_for_write(password),
            Messages{"custom field with id 'username' must be part of a section"});
  // Placed first, as an update does, it passes.
  EXPECT_EQ(validate_item_for_write(place_item_loose_fields(std::move(password))), Messages{});

  // A link to an unknown section is reported in the same words when the item has no sections at
  // all.
  sdk::Item no_sections = item();
  no_sections.sections.clear();
  no_sections.fields = list(field("f", ItemFieldType::kText, "v", "s1", "F"));
  EXPECT_EQ(validate_item_for_write(no_sections),
            Messages{"field F was linked to section id 's1', but no section with this id exists"});
}

TEST(ItemValidation, WebsitesFilesAndDocument) {
  sdk::Item note = item(ItemCategory::kSecureNote);
  note.websites = {sdk::Website{}};
  EXPECT_EQ(
      validate_item_for_write(note),
      Messages{
          "Only items with a Login or Password category can contain websites for autofilling"});

  // Takes the section first, then the file's ID and name, unlike the braces of ItemFile, where the
  // attributes come first.
  auto file = [](const char* section, const char* field_id, const char* name) {
    return sdk::ItemFile{sdk::FileAttributes{name, SharedString::copy_of("x"), 1}, section,
                         field_id};
  };
  sdk::Item files = item();
  files.fields = list(field("a"));
  // The first file's ID clashes with field "a". Sections "t", "u" and "v" do not exist, yet that
  // problem is reported once, while the empty name is reported for each of the two files that have
  // it.
  files.files = {file("s", "a", "n"), file("t", "b", ""), file("u", "c", ""), file("v", "d", "n")};
  EXPECT_EQ(validate_item_for_write(files),
            (Messages{"file and field IDs must be unique within an item",
                      "the field file has a section ID that isn't linked to a section",
                      "file name cannot be empty", "file name cannot be empty"}));

  sdk::Item doc = item(ItemCategory::kDocument);
  EXPECT_EQ(validate_item_for_write(doc),
            Messages{"Document items must have a document file attached"});
  // Attaching a document clears the first message, and then its empty name is reported.
  doc.document = sdk::FileAttributes{"", SharedString::copy_of("x"), 1};
  EXPECT_EQ(validate_item_for_write(doc), Messages{"document name cannot be empty"});
  sdk::Item login_doc = item();
  login_doc.document = sdk::FileAttributes{"d.pdf", SharedString::copy_of("x"), 1};
  EXPECT_EQ(validate_item_for_write(login_doc),
            Messages{"cannot have a document file on a non-document item"});
}

TEST(ItemValidation, ValueRulesAndGroupOrder) {
  sdk::Item i = item();
  // These fields stand in a different order from their messages. Month 13 is out of range, and 30
  // February does not exist even in the leap year 2024. The expected text for the date comes
  // before the unsupported field, with the month-year and the address after it.
  i.fields = list(field("addr", ItemFieldType::kAddress, "1 Main St"),
                  field("my", ItemFieldType::kMonthYear, "13/2025"),
                  field("d", ItemFieldType::kDate, "2024-02-30"),
                  field("u", ItemFieldType::kUnsupported, "", "s", "U"));
  i.tags = {""};
  EXPECT_EQ(
      validate_item_for_write(i),
      (Messages{"tags list contains one or more empty tags(s)",
                "tags list contains one or more tags that are entirely spaces or tabs(s)",
                "invalid day", "field 'U' had an unsupported field type",
                " error parsing month-year field: OutOfRangeError",
                "Address fields are constructed from the Address field's details. Provide valid "
                "AddressFieldDetails"}));

  // The whole message as the host sees it.
  sdk::Item doc = item(ItemCategory::kDocument);
  // Gives three messages, two from the tag and one from the missing document, to show that they
  // are joined with "; " after a single prefix.
  doc.tags = {""};
  EXPECT_EQ(sdk::SdkError::invalid_configuration(validate_item_for_write(doc)).message(),
            "invalid user input: encountered the following errors: tags list contains one or more "
            "empty tags(s); "
            "tags list contains one or more tags that are entirely spaces or tabs(s); Document "
            "items must have a "
            "document file attached");
}

TEST(ItemValidation, CreateParamsPlacing) {
  // The category keeps its default value, which passes: the last check below returns no messages.
  sdk::ItemCreateParams p;
  p.vault_id = SharedString::copy_of(kVault);
  p.fields.emplace();
  p.fields->push_back(field("notes", ItemFieldType::kText, "v", std::nullopt));
  EXPECT_EQ(validate_item_create_params(p),
            Messages{"custom field with id 'notes' must be part of a section"});
  // The parameters had no section list. Placing creates one with a single section for the loose
  // "notes" field, and the same validation then passes.
  p = place_create_params_loose_fields(std::move(p));
  ASSERT_TRUE(p.sections);
  EXPECT_EQ(p.sections->size(), 1u);
  EXPECT_EQ(validate_item_create_params(p), Messages{});
}

}  // namespace
}  // namespace qv::item_conversion
