#include <limits>

#include <gtest/gtest.h>

#include "item_test_util.h"
#include "qv/model_item/additional_info.h"
#include "qv/model_item/utilities.h"

namespace qv::model_item {
namespace {

SectionFieldValue date(std::int64_t s) {
  SectionFieldValue v;
  v.kind = FieldKind::kDate;
  v.date = DateValue{s, std::nullopt};
  return v;
}

SectionFieldValue month_year(std::uint32_t value) {
  SectionFieldValue v;
  v.kind = FieldKind::kMonthYear;
  v.month_year = MonthYearValue{MonthYear{value}, std::nullopt};
  return v;
}

TEST(FieldText, ByKind) {
  EXPECT_EQ(item_field_value_to_text(date(-5)), "-5");
  EXPECT_EQ(item_field_value_to_text(date(0)), "0");
  EXPECT_EQ(item_field_value_to_text(date(std::numeric_limits<std::int64_t>::min())),
            "-9223372036854775808");
  EXPECT_EQ(item_field_value_to_text(month_year(202503)), "202503");
  EXPECT_EQ(item_field_value_to_text(month_year(99912)), "099912");
  EXPECT_EQ(item_field_value_to_text(month_year(1)), "000001");
  EXPECT_EQ(item_field_value_to_text(SectionFieldValue::of_text(FieldKind::kString, "")), "");
  SectionFieldValue address;
  address.kind = FieldKind::kAddress;
  address.address = AddressValue{"s", "", "", "", ""};
  EXPECT_EQ(item_field_value_to_text(address), std::nullopt);
  SectionFieldValue no_date;
  no_date.kind = FieldKind::kDate;
  EXPECT_EQ(item_field_value_to_text(no_date), std::nullopt);
  SectionFieldValue file;
  file.kind = FieldKind::kFile;
  file.file = DocumentAttributes{"a.pdf", {}, 0, 0, {}, Bytes(12, 0), {}, {}};
  EXPECT_EQ(item_field_value_to_text(file), "a.pdf");
}

TEST(FieldText, MonthYearBeyondASixteenBitYearGivesAnEmptyText) {
  EXPECT_EQ(MonthYear{6'553'599}.year(), 65535);
  EXPECT_EQ(MonthYear{6'553'600}.year(), std::nullopt);
  EXPECT_EQ(item_field_value_to_text(month_year(6'553'599)), "6553599");
  EXPECT_EQ(item_field_value_to_text(month_year(6'553'600)), "");
  EXPECT_EQ(item_field_value_to_text(month_year(4'294'967'295u)), "");
}

TEST(ItemUtilities, MainPasswordAndWebsites) {
  ItemDetails d;
  d.login_fields.push_back(LoginField{{}, SecretText(""), "", "", "", "password"});
  d.login_fields.push_back(LoginField{{}, SecretText("second"), "", "", "", "password"});
  EXPECT_EQ(item_main_password(d), "second");
  d.login_fields.clear();
  d.password = SecretText("");
  EXPECT_EQ(item_main_password(d), std::nullopt);
  d.password = SecretText("p");
  EXPECT_EQ(item_main_password(d), "p");

  ItemOverview o;
  EXPECT_TRUE(item_websites(o).empty());
  o.url = "https://a.example";
  ASSERT_EQ(item_websites(o).size(), 1u);
  EXPECT_EQ(item_websites(o)[0].url, "https://a.example");
}

TEST(ItemUtilities, PasswordHistoryNewestFirst) {
  ItemDetails d;
  add_password_history_entry(d, "a", 9);
  add_password_history_entry(d, "b", 1);
  add_password_history_entry(d, "c", 5);
  add_password_history_entry(d, "c", 5);
  add_password_history_entry(d, "d", 5);
  std::vector<std::pair<std::string, std::int64_t>> got;
  for (const PasswordHistory& e : d.password_history) got.emplace_back(e.value.view(), e.time);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::int64_t>>{
                     {"a", 9}, {"c", 5}, {"d", 5}, {"b", 1}}));
}

TEST(ItemUtilities, SectionsAndCardNumbers) {
  ItemDetails d;
  get_or_add_section(d, "s", "First")
      .fields.push_back(model_item_field_new("i", "t", SectionFieldValue{}));
  Section& again = get_or_add_section(d, "s", "Other title");
  EXPECT_EQ(again.title, "First");
  EXPECT_EQ(again.fields.size(), 1u);
  EXPECT_EQ(d.sections.size(), 1u);

  EXPECT_EQ(mask_card_number("4111 1111 1111 1111"), "4111 **** 1111");
  EXPECT_EQ(mask_card_number("1234 567"), std::nullopt);
  EXPECT_EQ(mask_card_number("12345678"), "1234 **** 5678");
  EXPECT_EQ(mask_card_number("\u00e9\u00e9\u00e9\u00e9\u3000\u00e8\u00e8\u00e8\u00e8"),
            "\u00e9\u00e9\u00e9\u00e9 **** \u00e8\u00e8\u00e8\u00e8");
  EXPECT_EQ(mask_card_number("\t1234\u20285678\n"), "1234 **** 5678");
  EXPECT_EQ(mask_card_number("\xff"
                             "1234567"),
            "\xff"
            "123 **** 4567");
}

TEST(ItemUtilities, TakeDocumentAttributes) {
  SectionFieldValue file;
  file.kind = FieldKind::kFile;
  file.file = DocumentAttributes{"a", {}, 0, 0, {}, Bytes(12, 0), {}, {}};
  EXPECT_EQ(take_document_attributes(std::move(file))->file_name, "a");
  EXPECT_EQ(take_document_attributes(SectionFieldValue::of_text(FieldKind::kString, "x")),
            std::nullopt);
}

SectionField sso_field(std::string provider) {
  SectionFieldValue v;
  v.kind = FieldKind::kSsoLogin;
  v.sso_login = SsoLoginValue{SsoLoginProvider::from_json_text(std::move(provider)), std::nullopt};
  return model_item_field_new("sso", "sign in with", v);
}

TEST(AdditionalInfo, ByCategoryAndContent) {
  ModelItem card;
  card.category = parse_item_category_code("002");
  card.overview.additional_info = "read";
  Section& s = get_or_add_section(card.details, "", "");
  s.fields.push_back(model_item_field_new(
      "ccnum", "number", SectionFieldValue::of_text(FieldKind::kCreditCardNumber, "123")));
  EXPECT_EQ(item_additional_info(card), "read") << "a number too short to mask";
  s.fields.push_back(model_item_field_new(
      "ccnum2", "number",
      SectionFieldValue::of_text(FieldKind::kCreditCardNumber, "4111 1111 1111 1111")));
  EXPECT_EQ(item_additional_info(card), "4111 **** 1111");
  ModelItem not_a_card = card;
  not_a_card.category = parse_item_category_code("001");
  EXPECT_EQ(item_additional_info(not_a_card), "read");

  ModelItem login;
  login.category = parse_item_category_code("001");
  login.overview.additional_info = "ann";
  EXPECT_EQ(item_additional_info(login), "ann");
  get_or_add_section(login.details, "a", "").fields.push_back(sso_field("github"));
  get_or_add_section(login.details, "a", "").fields.push_back(sso_field(""));
  get_or_add_section(login.details, "b", "").fields.push_back(sso_field("Acme ID"));
  get_or_add_section(login.details, "b", "").fields.push_back(sso_field("github"));
  EXPECT_EQ(item_additional_info(login), "GitHub, Acme ID");
}

TEST(ModelItemCopies, ShareTheirIdentifiersAndOwnTheRest) {
  ModelItem item;
  item.id = SharedString::copy_of("item-id");
  item.overview.title = "title";
  ASSERT_EQ(item.id.use_count(), 1u);
  {
    ModelItem copy = item;
    EXPECT_EQ(item.id.use_count(), 2u);
    EXPECT_TRUE(copy.id.same_storage(item.id));
    copy.overview.title = "changed";
    EXPECT_EQ(item.overview.title, "title");
  }
  EXPECT_EQ(item.id.use_count(), 1u);
}

}  // namespace
}  // namespace qv::model_item
