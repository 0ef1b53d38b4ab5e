#include "qv/nm/names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv/crypto/jwk.h"
#include "qv/nm/json.h"
#include "vocab_cases.h"

namespace qv::nm {
namespace {

template <class E>
std::string from_str(std::string_view name) {
  auto r = variant_from_str<E>(name);
  return r ? std::to_string(static_cast<unsigned>(*r)) : std::string(r.error().message());
}
template <class E>
std::string from_index(std::uint64_t i) {
  auto r = variant_from_index<E>(i);
  return r ? std::string(name_of(*r)) : std::string(r.error().message());
}

// The unknown-variant text of a set too long to spell out here: every name of
// the set (each pinned by its index below), in index order.
template <class E>
std::string unknown_in(std::string_view name, std::size_t count) {
  std::string text = "unknown variant `" + std::string(name) + "`, expected one of ";
  for (std::size_t i = 0; i < count; ++i) {
    if (i) text += ", ";
    text += "`" + std::string(name_of(static_cast<E>(i))) + "`";
  }
  return text;
}

TEST(NameSets, MatchByTextExactly) {
  struct Case {
    std::string (*match)(std::string_view);
    const char* name;
    std::string want;  // the index, or the whole error
  };
  const Case cases[] = {
      {from_str<TelemetryComponentName>, "help_menu", "163"},
      {from_str<TelemetryComponentName>, "2FA", "36"},
      {from_str<TelemetryComponentName>, "FIELD_ACTION_CopyUsername", "309"},
      {from_str<TelemetryComponentName>, "quorvane", "76"},
      {from_str<TelemetryComponentName>, "vigilon", "27"},
      {from_str<TelemetryComponentName>, "autofill_suggestions_from_menu_unknown", "266"},
      {from_str<TelemetryComponentName>, "2fa",
       unknown_in<TelemetryComponentName>("2fa", kTelemetryComponentNameCount)},
      {from_str<TelemetryComponentName>, " help_menu",
       unknown_in<TelemetryComponentName>(" help_menu", kTelemetryComponentNameCount)},
      {from_str<TelemetryComponentName>, "help-menu",
       unknown_in<TelemetryComponentName>("help-menu", kTelemetryComponentNameCount)},
      {from_str<TelemetryComponentName>, "help_men",
       unknown_in<TelemetryComponentName>("help_men", kTelemetryComponentNameCount)},
      {from_str<TelemetryComponentType>, "help_menu",
       unknown_in<TelemetryComponentType>("help_menu", kTelemetryComponentTypeCount)},
      {from_str<TelemetryComponentType>, "Button",
       unknown_in<TelemetryComponentType>("Button", kTelemetryComponentTypeCount)},
      {from_str<TelemetryComponentType>, "notification", "25"},
      {from_str<TelemetrySource>, "help_menu", "37"},
      {from_str<TelemetrySource>, "unknown", "77"},
      {from_str<TelemetrySource>, "developer_vigilon", "76"},
      {from_str<TelemetryCategory>, "help_menu", "31"},
      {from_str<TelemetryCategory>, "developer_vigilon", "1"},
      {from_str<TelemetryCategory>, "unknown",
       unknown_in<TelemetryCategory>("unknown", kTelemetryCategoryCount)},
      {from_str<TelemetryBackgroundAction>, "pin_extension", "17"},
      {from_str<TelemetryBackgroundAction>, "help_menu",
       unknown_in<TelemetryBackgroundAction>("help_menu", kTelemetryBackgroundActionCount)},
      {from_str<ThemedIconName>, "allItems", "0"},
      {from_str<ThemedIconName>, "biometricUnlock", "8"},
      {from_str<ThemedIconName>, "unpin", "87"},
      {from_str<ThemedIconName>, "lock", "57"},
      {from_str<ThemedIconName>, "whatsApp", "151"},
      {from_str<ThemedIconName>, "accountFamily",
       unknown_in<ThemedIconName>("accountFamily", kThemedIconNameCount)},
      {from_str<DefaultIconName>, "allItems", "4"},
      {from_str<DefaultIconName>, "accountFamily", "0"},
      {from_str<DefaultIconName>, "vigilon", "248"},
      {from_str<DefaultIconName>, "verifier", "249"},
      {from_str<DefaultIconName>, "lock",
       unknown_in<DefaultIconName>("lock", kDefaultIconNameCount)},
      {from_str<DefaultIconName>, "AllItems",
       unknown_in<DefaultIconName>("AllItems", kDefaultIconNameCount)},
      {from_str<IconBadge>, "Lock",
       "unknown variant `Lock`, expected one of `favorite`, `lock`, `chevron`, "
       "`chevronPressed`, `key`, `verified`"},
      {from_str<IconShape>, "square",
       "unknown variant `square`, expected one of `circle`, `roundedRect`, `rect`"},
      {from_str<crypto::JwkKeyType>, "Oct",
       "unknown variant `Oct`, expected one of `RSA`, `oct`, `EC`, `OKP`"},
      {from_str<crypto::JwkKeyType>, "okp",
       "unknown variant `okp`, expected one of `RSA`, `oct`, `EC`, `OKP`"},
      {from_str<crypto::JwkKeyOperation>, "wrapkey",
       "unknown variant `wrapkey`, expected one of `sign`, `verify`, `encrypt`, `decrypt`, "
       "`wrapKey`, `unwrapKey`, `deriveKey`, `deriveBits`"},
      {from_str<crypto::JwkKeyOperation>, "deriveBits", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.match(c.name), c.want);
  }
}

TEST(NameSets, UnknownNameListsEveryName) {
  auto e = variant_from_str<TelemetryComponentName>("");
  EXPECT_EQ(e.error().message(),
            unknown_in<TelemetryComponentName>("", kTelemetryComponentNameCount));
  // The ends of the longest lists, spelled out.
  EXPECT_EQ(name_of(TelemetryComponentName{0}), "feature_flags");
  EXPECT_EQ(name_of(TelemetryComponentName{310}), "FIELD_ACTION_CopyPassword");
  auto t = variant_from_str<TelemetryComponentType>("x");
  EXPECT_EQ(t.error().message(),
            unknown_in<TelemetryComponentType>("x", kTelemetryComponentTypeCount));
  EXPECT_EQ(name_of(TelemetryComponentType{25}), "notification");
  auto b = variant_from_str<TelemetryBackgroundAction>("x");
  EXPECT_EQ(b.error().message(),
            unknown_in<TelemetryBackgroundAction>("x", kTelemetryBackgroundActionCount));
  EXPECT_EQ(name_of(TelemetryBackgroundAction{51}), "user_enabled_extension_in_system_settings");
}

TEST(NameSets, MatchByIndex) {
  struct Case {
    std::string (*match)(std::uint64_t);
    std::uint64_t index;
    const char* want;
  };
  const Case cases[] = {
      {from_index<TelemetryComponentName>, 310, "FIELD_ACTION_CopyPassword"},
      {from_index<TelemetryComponentName>, 311,
       "invalid value: integer `311`, expected variant index 0 <= i < 311"},
      {from_index<TelemetryComponentName>, UINT64_MAX,
       "invalid value: integer `18446744073709551615`, expected variant index 0 <= i < 311"},
      {from_index<TelemetryComponentType>, 25, "notification"},
      {from_index<TelemetryComponentType>, 26,
       "invalid value: integer `26`, expected variant index 0 <= i < 26"},
      {from_index<TelemetrySource>, 84, "sso_migration_open_browser_screen"},
      {from_index<TelemetrySource>, 85,
       "invalid value: integer `85`, expected variant index 0 <= i < 85"},
      {from_index<TelemetryCategory>, 58, "sso_migration"},
      {from_index<TelemetryBackgroundAction>, 51, "user_enabled_extension_in_system_settings"},
      {from_index<TelemetryBackgroundAction>, 52,
       "invalid value: integer `52`, expected variant index 0 <= i < 52"},
      {from_index<ThemedIconName>, 151, "whatsApp"},
      {from_index<ThemedIconName>, 152,
       "invalid value: integer `152`, expected variant index 0 <= i < 152"},
      {from_index<DefaultIconName>, 250,
       "invalid value: integer `250`, expected variant index 0 <= i < 250"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(c.match(c.index), c.want);
  }
}

TEST(NameSets, MatchByBytes) {
  const std::uint8_t good[] = {'2', 'F', 'A'};
  EXPECT_EQ(*variant_from_bytes<TelemetryComponentName>(good), TelemetryComponentName{36});
  const std::uint8_t bad[] = {'a', 0xff, 'b'};
  auto e = variant_from_bytes<TelemetryCategory>(bad);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().message(), unknown_in<TelemetryCategory>("a\xEF\xBF\xBD"
                                                               "b",
                                                               kTelemetryCategoryCount));
  const std::uint8_t other[] = {'o', 't', 'h', 'e', 'r'};
  EXPECT_EQ(*variant_from_bytes<NmDelegatedSessionError>(other), NmDelegatedSessionError::kOther);
  const std::uint8_t error[] = {'E', 'r', 'r', 'o', 'r'};
  EXPECT_EQ(*variant_from_bytes<NmRequestDelegatedSessionResponse>(error), 1u);
  auto r = variant_from_bytes<NmRequestDelegatedSessionResponse>(bad);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "unknown variant `a\xEF\xBF\xBD"
            "b`, expected `Success` or `Error`");
}

// The tag matchers of the tagged choices give the alternative's index.
template <class V>
std::string tag_from_str(std::string_view name) {
  auto r = variant_from_str<V>(name);
  return r ? std::to_string(*r) : std::string(r.error().message());
}
template <class V>
std::string tag_from_identifier(std::string_view json_text) {
  auto v = json::from_json<json::Value>(json_text);
  if (!v) return "parse error";
  auto r = variant_from_identifier<V>(*v);
  return r ? std::to_string(*r) : std::string(r.error().message());
}

TEST(NameSets, TagsOfTaggedChoices) {
  struct Case {
    std::string (*match)(std::string_view);
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {tag_from_str<NativeAutofillPasskeySaveType>, "newItem", "0"},
      {tag_from_str<NativeAutofillPasskeySaveType>, "updateExistingItem", "1"},
      {tag_from_str<NativeAutofillPasskeySaveType>, "NewItem",
       "unknown variant `NewItem`, expected `newItem` or `updateExistingItem`"},
      {tag_from_str<NativeAutofillPasskeySaveType>, "newitem",
       "unknown variant `newitem`, expected `newItem` or `updateExistingItem`"},
      {tag_from_identifier<NmNativeAutofillRequest>, "10", "10"},
      {tag_from_identifier<NmNativeAutofillRequest>, R"("confirmFill")", "9"},
      {tag_from_identifier<NmNativeAutofillRequest>, "11",
       "invalid value: integer `11`, expected variant index 0 <= i < 11"},
      {tag_from_identifier<NativeAutofillPasskeyAuthenticateResponse>, "3",
       "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {tag_from_identifier<NmAutofillChangeEvent>, "1", "1"},
      {tag_from_identifier<NmAutofillChangeEvent>, "2",
       "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {tag_from_identifier<NmAutofillChangeEvent>, "-1",
       "invalid type: integer `-1`, expected variant identifier"},
      {tag_from_identifier<NmAutofillChangeEvent>, "null",
       "invalid type: null, expected variant identifier"},
      {tag_from_identifier<NmNotification>, "20", "20"},
      {tag_from_identifier<NmNotification>, "21",
       "invalid value: integer `21`, expected variant index 0 <= i < 21"},
      {tag_from_identifier<NmSendOrrinexCredentialBundleResponse>, R"("Succes")",
       "unknown variant `Succes`, expected one of `Success`, `AccountNotFound`, `AccountLocked`"},
      {tag_from_identifier<NmAccount>, R"("Locked")", "1"},
      {tag_from_identifier<NmAccount>, R"("locked")",
       "unknown variant `locked`, expected `Unlocked` or `Locked`"},
      {tag_from_identifier<NmAccount>, R"("")",
       "unknown variant ``, expected `Unlocked` or `Locked`"},
      {tag_from_identifier<NmAccount>, "true",
       "invalid type: boolean `true`, expected variant identifier"},
      {tag_from_identifier<NmAccount>, "1.0",
       "invalid type: floating point `1.0`, expected variant identifier"},
      {tag_from_identifier<NmAccount>, "[]", "invalid type: sequence, expected variant identifier"},
      {tag_from_identifier<NmAccount>, R"({"Locked":null})",
       "invalid type: map, expected variant identifier"},
      {tag_from_identifier<NmRequestDelegatedSessionResponse>, "1", "1"},
      {tag_from_identifier<NmRequestDelegatedSessionResponse>, "2",
       "invalid value: integer `2`, expected variant index 0 <= i < 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.match(c.in), c.want);
  }
}

// Every name of every set reads to its own index and writes back unchanged.
template <class E>
void expect_all_round_trip(std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    E v{static_cast<std::underlying_type_t<E>>(i)};
    std::string text = json::to_json(v);
    auto back = json::from_json<E>(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, v) << text;
  }
}

TEST(NameSets, EveryNameRoundTrips) {
  expect_all_round_trip<TelemetryComponentName>(kTelemetryComponentNameCount);
  expect_all_round_trip<TelemetryComponentType>(kTelemetryComponentTypeCount);
  expect_all_round_trip<TelemetrySource>(kTelemetrySourceCount);
  expect_all_round_trip<TelemetryCategory>(kTelemetryCategoryCount);
  expect_all_round_trip<TelemetryBackgroundAction>(kTelemetryBackgroundActionCount);
  expect_all_round_trip<ThemedIconName>(kThemedIconNameCount);
  expect_all_round_trip<DefaultIconName>(kDefaultIconNameCount);
}

TEST(NameSets, JsonForms) {
  using testing::expect_cases;
  expect_cases<TelemetryComponentType>({
      {R"("button")", R"("button")"},
      {R"({"button":null})", R"("button")"},
      {R"({"button":{}})", "error: invalid type: map, expected unit", R"("button")"},
      {R"({"button":1})", "error: invalid type: integer `1`, expected unit"},
      {R"({"button":[]})", "error: invalid type: sequence, expected unit"},
      {R"({"nope":1})",
       "error: unknown variant `nope`, expected one of `button`, `text_link`, `modal`, "
       "`screen`, `mediacard`, `switch`, `switch_on`, `switch_off`, `checkbox_on`, "
       "`checkbox_off`, `tooltip`, `callout`, `select`, `search_field`, `radio`, "
       "`disclosure`, `menu`, `menu_list_item`, `link`, `banner`, `billboard`, "
       "`text_field`, `listbox`, `list_row`, `snackbar`, `notification`"},
      {R"({})", "error: invalid value: map, expected map with a single key"},
      {R"({"button":null,"link":null})",
       "error: invalid value: map, expected map with a single key"},
      {"0", "error: invalid type: integer `0`, expected string or map"},
      {"null", "error: invalid type: null, expected string or map"},
  });
  expect_cases<DefaultIconName>({
      {R"({"accountFamily":null})", R"("accountFamily")"},
      {R"({"accountFamily":0})", "error: invalid type: integer `0`, expected unit"},
  });
}

}  // namespace
}  // namespace qv::nm
