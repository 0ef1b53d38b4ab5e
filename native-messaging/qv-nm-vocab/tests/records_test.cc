#include <gtest/gtest.h>

#include "through.h"

namespace qv::nm {
namespace {

using testing::check_cases;

constexpr auto kInPlace = [](auto read) {
  return [read](const json::Value& v) { return read(v, ReadForm::kInPlace); };
};

TEST(IdentityRecords, ItemSpecifier) {
  check_cases(
      {
          {R"({"accountUuid":"a","vaultUuid":"v","itemUuid":"i","x":[1]})",
           R"({"accountUuid":"a","vaultUuid":"v","itemUuid":"i"})"},
          {R"(["a","v","i"])", R"({"accountUuid":"a","vaultUuid":"v","itemUuid":"i"})"},
          {R"({"itemUuid":"","vaultUuid":"","accountUuid":""})",
           R"({"accountUuid":"","vaultUuid":"","itemUuid":""})"},
          {R"({"accountUuid":"a","itemUuid":"i"})", "error: missing field `vaultUuid`"},
          {R"({"accountUuid":"a","accountUuid":"b","vaultUuid":"v","itemUuid":"i"})",
           "error: duplicate field `accountUuid`"},
          {R"(["a","v"])", "error: invalid length 2"},
          {R"(["a","v","i","j"])", "error: invalid length 4"},
          {R"({"accountUuid":null,"vaultUuid":"v","itemUuid":"i"})", "error: invalid type"},
      },
      kInPlace(read_item_specifier), write_item_specifier_json);
}

TEST(IdentityRecords, DeviceInfo) {
  check_cases(
      {
          {R"(["u","cn","cv","m","n","on","ov","ua"])",
           R"({"uuid":"u","clientName":"cn","clientVersion":"cv","model":"m","name":"n",)"
           R"("osName":"on","osVersion":"ov","userAgent":"ua"})"},
          {R"({"uuid":"u","clientName":"cn","name":"n","osName":"on","osVersion":"ov","userAgent":"ua"})",
           "error: missing field `clientVersion`"},
          {R"(["u","cn","cv","m","n","on","ov"])", "error: invalid length 7"},
      },
      kInPlace(read_device_info), write_device_info);
}

TEST(IdentityRecords, FrameOrigin) {
  constexpr const char* kApp = R"({"type":"appId","content":"com.x"})";
  check_cases(
      {
          {R"({"type":"appId","content":"com.x"})", kApp},
          {R"({"content":"com.x","type":"appId"})", kApp},
          {R"(["appId","com.x"])", kApp},
          {R"([0,"com.x"])", kApp},
          {R"({"content":{"origin":"o","pathName":"/p"},"other":[[1,2]],"type":"url"})",
           R"({"type":"url","content":{"origin":"o","pathName":"/p"}})"},
          {R"({"type":"url","content":{"origin":"o"}})", "error: missing field `pathName`"},
          {R"({"type":"url","content":["o","/p"]})", "error: invalid type"},
          {R"({"type":"URL","content":{"origin":"o","pathName":"/p"}})",
           "error: unknown variant `URL`"},
          {R"({"type":"appId","type":"url","content":"x"})", "error: duplicate field `type`"},
          {R"({"content":"a","content":"b","type":"appId"})", "error: duplicate field `content`"},
          {R"({"content":"a"})", "error: missing field `type`"},
          {R"({})", "error: missing field `type`"},
          {R"({"type":"appId"})", "error: missing field `content`"},
          {R"([2,"x"])", "error: invalid value"},
          {R"(["appId"])", "error: invalid length 1"},
      },
      kInPlace(read_frame_origin), write_frame_origin);
}

TEST(IdentityRecords, BareNamesInPlaceAndConsuming) {
  struct NameCase {
    const char* in;
    ReadForm form;
    const char* out;  // the name read, or the start of the error
  };
  constexpr NameCase kCases[] = {
      {R"("Unlocked")", ReadForm::kInPlace, "Unlocked"},
      {R"({"Unlocked":null})", ReadForm::kInPlace, "Unlocked"},
      {R"({"Unlocked":{}})", ReadForm::kConsuming, "Unlocked"},
      {R"({"Unlocked":{}})", ReadForm::kInPlace, "invalid type"},
      {R"({"Unlocked":1})", ReadForm::kConsuming, "invalid type"},
      {R"("unlocked")", ReadForm::kInPlace, "unknown variant `unlocked`"},
      {R"(1)", ReadForm::kInPlace, "invalid type"},
      {R"({})", ReadForm::kInPlace, "invalid value"},
      {R"({"Locked":null,"Unlocked":null})", ReadForm::kInPlace, "invalid value"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    json::Reader r(c.in);
    auto v = r.read_document();
    ASSERT_TRUE(v.has_value());
    auto got = read_lock_state(*v, c.form);
    std::string text = got ? std::string(name_of(*got)) : std::string(got.error().message());
    EXPECT_THAT(text, ::testing::StartsWith(c.out));
  }
  json::Reader r(R"(6)");
  auto v = r.read_document();
  EXPECT_FALSE(read_browser_support_response(*v).has_value());  // a bare number is no name
}

TEST(PageRecords, Field) {
  check_cases(
      {
          {R"({"qvid":7,"type":"text"})", R"({"qvid":7,"type":"text"})"},
          {R"({"type":"select-one","textContent":{"deep":[[[]]]},"qvid":0,"title":null})",
           R"({"qvid":0,"type":"select-one"})"},
          {R"({})", "error: missing field `qvid`"},
          {R"({"qvid":1})", "error: missing field `type`"},
          {R"({"qvid":null,"type":"text"})", "error: invalid type"},
          {R"({"qvid":4294967296,"type":"text"})", "error: invalid value"},
          {R"({"qvid":4294967295,"type":"text"})", R"({"qvid":4294967295,"type":"text"})"},
          {R"({"qvid":1,"type":"text","isChecked":null,"isChecked":true})",
           "error: duplicate field `isChecked`"},
          {R"({"qvid":1,"type":"text","isChecked":"true"})", "error: invalid type"},
          {R"({"qvid":1,"type":"text","dataAttributes":null})", "error: invalid type"},
          {R"({"qvid":1,"type":"text","dataAttributes":{}})", R"({"qvid":1,"type":"text"})"},
          {R"({"qvid":1,"type":"text","dataAttributes":{"a":"1","a":"2"}})",
           R"({"qvid":1,"type":"text","dataAttributes":{"a":"2"}})"},
          {R"({"qvid":1,"type":"text","maxLength":9007199254740991})",
           R"({"maxLength":9007199254740991,"qvid":1,"type":"text"})"},
          {R"({"qvid":1,"type":"text","maxLength":9007199254740992})",
           "error: Integer type conversion fail"},
          {R"({"qvid":1,"type":"text","maxLength":-1})", "error: invalid value"},
          {R"({"qvid":1,"type":"text","tabIndex":-9007199254740991})",
           R"({"qvid":1,"tabIndex":-9007199254740991,"type":"text"})"},
          {R"({"qvid":1,"type":"text","tabIndex":-9007199254740992})",
           "error: Integer type conversion fail"},
          {R"({"qvid":1,"type":"text","tabIndex":9223372036854775808})", "error: invalid value"},
          {R"({"qvid":1,"type":"text","tabIndex":1.0})", "error: invalid type"},
          {R"({"qvid":1,"type":"Text"})", "error: unknown variant `Text`"},
          {R"({"qvid":1,"type":{"text":{}}})", "error: invalid type"},
          {R"({"qvid":1,"type":"text","autofilledBy":"browser"})",
           R"({"autofilledBy":"browser","qvid":1,"type":"text"})"},
          {R"({"qvid":1,"type":"text","autofilledBy":"extension"})",
           "error: unknown variant `extension`"},
          {R"({"value":"a\"b\\c\t\u001f\/é","qvid":2,"type":"password","selectOptions":[],)"
           R"("label":"","formQvid":3,"isHidden":false})",
           R"({"formQvid":3,"isHidden":false,"label":"","qvid":2,"selectOptions":[],)"
           R"("type":"password","value":"a\"b\\c\t\u001f/é"})"},
          {R"([null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,)"
           R"(null,null,null,null,null,null,null,5,null,null,null,null,"text",null,null])",
           R"({"qvid":5,"type":"text"})"},
          {R"([null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,)"
           R"(null,null,null,null,null,null,null,5,null,null,null,null,"text",null,null,null])",
           "error: invalid type"},
          {R"([null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,)"
           R"(null,null,null,null,null,null,null,5,null,null,null,null,"text",null])",
           "error: invalid length 29"},
          {R"([null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,)"
           R"(null,null,null,null,null,null,null,5,null,null,null,null,"text",null,null,{},null])",
           "error: invalid length 32"},
          {R"("text")", "error: invalid type"},
      },
      kInPlace(read_field), write_field);
}

TEST(PageRecords, FormFrameAndVault) {
  check_cases(
      {
          {R"({"qvid":3})", R"({"qvid":3})"},
          {R"({})", "error: missing field `qvid`"},
          {R"({"qvid":-1})", "error: invalid value"},
          {R"({"htmlAction":null,"htmlAction":"x","qvid":1})",
           "error: duplicate field `htmlAction`"},
          {R"([null,"a",null,null,null,9,"t"])",
           R"({"htmlAction":"a","qvid":9,"textContent":"t"})"},
          {R"([null,"a",null,null,null,9])", "error: invalid length 6"},
      },
      kInPlace(read_form), write_form);
  check_cases(
      {
          {R"({"uuid":"f","forms":[],"fields":[]})", R"({"fields":[],"forms":[],"uuid":"f"})"},
          {R"({})", "error: missing field `fields`"},
          {R"({"fields":[]})", "error: missing field `forms`"},
          {R"({"fields":[],"forms":[]})", "error: missing field `uuid`"},
          {R"({"fields":null,"forms":[],"uuid":"f"})", "error: invalid type"},
          {R"({"fields":[],"forms":[],"uuid":null})", "error: invalid type"},
          {R"({"fields":[],"forms":[],"uuid":"f","origin":null})",
           R"({"fields":[],"forms":[],"uuid":"f"})"},
          {R"([null,[],[],null,null,"f"])", R"({"fields":[],"forms":[],"uuid":"f"})"},
          {R"([null,[],[],null,null])", "error: invalid length 5"},
          {R"([null,[],[],null,null,"f",null])", "error: invalid length 7"},
          {R"({"direction":"rtl","fields":[{"qvid":1,"type":"text"}],"forms":[{"qvid":2}],)"
           R"("origin":["url",{"origin":"o","pathName":"/"}],"title":"T","uuid":"f"})",
           R"({"direction":"rtl","fields":[{"qvid":1,"type":"text"}],"forms":[{"qvid":2}],)"
           R"("origin":{"type":"url","content":{"origin":"o","pathName":"/"}},"title":"T","uuid":"f"})"},
          {R"({"fields":[{"qvid":1}],"forms":[],"uuid":"f"})", "error: missing field `type`"},
      },
      kInPlace(read_frame), write_frame);
  check_cases(
      {
          {R"({"vaultUuid":"v","accountUuid":"a"})", R"({"accountUuid":"a","vaultUuid":"v"})"},
          {R"(["a","v"])", R"({"accountUuid":"a","vaultUuid":"v"})"},
          {R"({"vaultUuid":"v"})", "error: missing field `accountUuid`"},
          {R"(["a"])", "error: invalid length 1"},
          {R"(["a","v","x"])", "error: invalid length 3"},
      },
      kInPlace(read_vault_specifier), write_vault_specifier);
}

}  // namespace
}  // namespace qv::nm
