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

TEST(NameSets, MatchByTextExactly) {
  struct Case {
    std::string (*match)(std::string_view);
    const char* name;
    const char* want;  // the index, or the start of the error
  };
  const Case cases[] = {
      {from_str<TelemetryComponentName>, "help_menu", "163"},
      {from_str<TelemetryComponentName>, "2FA", "36"},
      {from_str<TelemetryComponentName>, "FIELD_ACTION_CopyUsername", "309"},
      {from_str<TelemetryComponentName>, "quorvane", "76"},
      {from_str<TelemetryComponentName>, "vigilon", "27"},
      {from_str<TelemetryComponentName>, "autofill_suggestions_from_menu_unknown", "266"},
      {from_str<TelemetryComponentName>, "2fa", "unknown variant `2fa`, expected one of "},
      {from_str<TelemetryComponentName>, " help_menu", "unknown variant ` help_menu`"},
      {from_str<TelemetryComponentName>, "help-menu", "unknown variant `help-menu`"},
      {from_str<TelemetryComponentName>, "help_men", "unknown variant `help_men`"},
      {from_str<TelemetryComponentType>, "help_menu", "unknown variant `help_menu`"},
      {from_str<TelemetryComponentType>, "Button", "unknown variant `Button`"},
      {from_str<TelemetryComponentType>, "notification", "25"},
      {from_str<TelemetrySource>, "help_menu", "37"},
      {from_str<TelemetrySource>, "unknown", "77"},
      {from_str<TelemetrySource>, "developer_vigilon", "76"},
      {from_str<TelemetryCategory>, "help_menu", "31"},
      {from_str<TelemetryCategory>, "developer_vigilon", "1"},
      {from_str<TelemetryCategory>, "unknown",
       "unknown variant `unknown`, expected one of `feature_flags`, `developer_vigilon`, "
       "`item_search`, "},
      {from_str<TelemetryBackgroundAction>, "pin_extension", "17"},
      {from_str<TelemetryBackgroundAction>, "help_menu", "unknown variant `help_menu`"},
      {from_str<ThemedIconName>, "allItems", "0"},
      {from_str<ThemedIconName>, "biometricUnlock", "8"},
      {from_str<ThemedIconName>, "unpin", "87"},
      {from_str<ThemedIconName>, "lock", "57"},
      {from_str<ThemedIconName>, "whatsApp", "151"},
      {from_str<ThemedIconName>, "accountFamily", "unknown variant `accountFamily`"},
      {from_str<DefaultIconName>, "allItems", "4"},
      {from_str<DefaultIconName>, "accountFamily", "0"},
      {from_str<DefaultIconName>, "vigilon", "248"},
      {from_str<DefaultIconName>, "verifier", "249"},
      {from_str<DefaultIconName>, "lock", "unknown variant `lock`"},
      {from_str<DefaultIconName>, "AllItems", "unknown variant `AllItems`"},
      {from_str<IconBadge>, "Lock",
       "unknown variant `Lock`, expected one of `favorite`, `lock`, `chevron`, "
       "`chevronPressed`, `key`, `verified`"},
      {from_str<IconShape>, "square",
       "unknown variant `square`, expected one of `circle`, `roundedRect`, `rect`"},
      {from_str<crypto::JwkKeyType>, "Oct",
       "unknown variant `Oct`, expected one of `RSA`, `oct`, `EC`, `OKP`"},
      {from_str<crypto::JwkKeyType>, "okp", "unknown variant `okp`"},
      {from_str<crypto::JwkKeyOperation>, "wrapkey", "unknown variant `wrapkey`"},
      {from_str<crypto::JwkKeyOperation>, "deriveBits", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(c.match(c.name), ::testing::StartsWith(c.want));
  }
}

TEST(NameSets, UnknownNameListsEveryName) {
  auto e = variant_from_str<TelemetryComponentName>("");
  ASSERT_FALSE(e);
  std::string_view m = e.error().message();
  EXPECT_TRUE(
      m.starts_with("unknown variant ``, expected one of `feature_flags`, "
                    "`legacy_search_result`, `smart_search_result`, "));
  EXPECT_TRUE(m.ends_with("`FIELD_ACTION_CopyUsername`, `FIELD_ACTION_CopyPassword`"));
  auto t = variant_from_str<TelemetryComponentType>("x");
  EXPECT_TRUE(t.error().message().ends_with("`snackbar`, `notification`"));
  auto b = variant_from_str<TelemetryBackgroundAction>("x");
  EXPECT_TRUE(b.error().message().ends_with("`user_enabled_extension_in_system_settings`"));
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
  EXPECT_TRUE(
      e.error().message().starts_with("unknown variant `a\xEF\xBF\xBD"
                                      "b`, expected"));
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
      {tag_from_str<NativeAutofillPasskeySaveType>, "newitem", "unknown variant `newitem`"},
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
      {tag_from_identifier<NmAccount>, R"("")", "unknown variant ``, expected"},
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
    EXPECT_THAT(c.match(c.in), ::testing::StartsWith(c.want));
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
      {R"({"nope":1})", "error: unknown variant `nope`"},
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
