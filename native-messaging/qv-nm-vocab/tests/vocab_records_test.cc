// Accounts, telemetry events, icons and the native-autofill records: read
// from the buffered answer or request and written back.
#include <gtest/gtest.h>

#include <string>

#include "qv/nm/json.h"
#include "vocab_cases.h"

namespace qv::nm {
namespace {

using testing::expect_cases;

constexpr const char* kDetails =
    R"({"accountUuid":"a","accountName":"n","userState":"P","userVersion":4294967295,)"
    R"("email":"e","server":"s","signInAddress":"i","userUuid":"u"})";

TEST(AccountRecords, Details) {
  expect_cases<NmAccountDetails>({
      {kDetails, kDetails},
      {R"(["a","n",null,1,"e","s","i","u"])",
       R"({"accountUuid":"a","accountName":"n","userState":null,"userVersion":1,"email":"e","server":"s","signInAddress":"i","userUuid":"u"})"},
      {R"(["a","n","Z",1,"e","s","i","u",true])",
       R"({"accountUuid":"a","accountName":"n","userState":"Z","userVersion":1,"email":"e","server":"s","signInAddress":"i","userUuid":"u","ssoMigrationEnforcement":true})"},
      {R"(["a","n","q",1,"e","s","i","u"])",
       R"({"accountUuid":"a","accountName":"n","userState":"Unsupported","userVersion":1,"email":"e","server":"s","signInAddress":"i","userUuid":"u"})"},
      {R"(["a","n",{"S":null},1,"e","s","i","u"])",
       R"({"accountUuid":"a","accountName":"n","userState":"S","userVersion":1,"email":"e","server":"s","signInAddress":"i","userUuid":"u"})"},
      {R"(["a","n",{"S":{}},1,"e","s","i","u"])", "error: invalid type: map, expected unit",
       R"({"accountUuid":"a","accountName":"n","userState":"S","userVersion":1,"email":"e","server":"s","signInAddress":"i","userUuid":"u"})"},
      {R"(["a","n",3,1,"e","s","i","u"])",
       "error: invalid type: integer `3`, expected string or map"},
      {R"(["a","n",null,1,"e","s","i"])",
       "error: invalid length 7, expected struct NmAccountDetails with 9 elements"},
      {R"(["a","n",null,1,"e","s","i","u",null,0])",
       "error: invalid length 10, expected 9 elements in sequence"},
      {R"({"accountUuid":"a","userVersion":1,"server":"s","signInAddress":"i","userUuid":"u"})",
       "error: missing field `accountName`"},
      {R"(["a","n",null,4294967296,"e","s","i","u"])",
       "error: invalid value: integer `4294967296`, expected u32"},
      {R"(["a","n",null,1,"e","s","i","u","true"])",
       "error: invalid type: string \"true\", expected a boolean"},
  });
}

TEST(AccountRecords, AccountList) {
  const std::string unlocked =
      std::string(R"({"type":"Unlocked","content":{"details":)") + kDetails +
      R"(,"secretKey":null,"muk":{"kty":"oct","kid":"mp","k":"AQID","key_ops":["encrypt","decrypt"]}}})";
  const std::string unlocked_out =
      std::string(R"({"type":"Unlocked","content":{"details":)") + kDetails +
      R"(,"secretKey":null,"muk":{"kty":"oct","kid":"mp","k":"AQID","ext":null,"key_ops":["encrypt","decrypt"]},"srpX":null}})";
  const std::string list = "[" + unlocked + "]";
  expect_cases<std::vector<NmAccount>>({
      {"[]", "[]"},
      {list.c_str(), ("[" + unlocked_out + "]").c_str()},
      {R"([{"content":{"signInAddress":"i","accountUuid":"a","x":[[1]]},"type":"Locked"}])",
       R"([{"type":"Locked","content":{"accountUuid":"a","signInAddress":"i"}}])"},
      {R"([{"type":"Locked","content":{"accountUuid":"a","signInAddress":"i","accountName":"n","userUuid":"u","userVersion":3,"email":"e","server":"s"}}])",
       R"([{"type":"Locked","content":{"accountUuid":"a","signInAddress":"i","accountName":"n","userUuid":"u","userVersion":3,"email":"e","server":"s"}}])"},
      // The summary is all or nothing; its faults are not errors.
      {R"([{"type":"Locked","content":{"accountUuid":"a","signInAddress":"i","accountName":"n","userUuid":"u","userVersion":"3","email":"e","server":"s"}}])",
       R"([{"type":"Locked","content":{"accountUuid":"a","signInAddress":"i"}}])"},
      {R"([{"type":"Locked","content":{"accountUuid":"a","signInAddress":"i","accountName":"n","userUuid":"u","userVersion":3,"email":"e","server":"s","server":"t"}}])",
       R"([{"type":"Locked","content":{"accountUuid":"a","signInAddress":"i"}}])"},
      {R"([{"type":"Locked","content":{"accountUuid":"a"}}])",
       "error: missing field `signInAddress`"},
      {R"([{"type":"Locked","content":["a","i"]}])",
       "error: invalid type: sequence, expected struct NmLimitedAccountDetails"},
      {R"([{"type":"Locked"}])", "error: missing field `content`"},
      {R"([{"type":"Locked","type":"Locked"}])", "error: duplicate field `type`"},
      {R"([["Locked"]])", "error: invalid length 1, expected adjacently tagged enum NmAccount"},
      {R"([["Locked",{"accountUuid":"a","signInAddress":"i"},3]])",
       "error: invalid length 3, expected 2 elements in sequence"},
      {R"([{"type":"locked","content":{}}])",
       "error: unknown variant `locked`, expected `Unlocked` or `Locked`"},
      {R"({})", "error: invalid type: map, expected a sequence"},
  });
}

TEST(AccountRecords, FullDetails) {
  const std::string head = std::string(R"({"details":)") + kDetails;
  expect_cases<NmFullAccountDetails>({
      {(std::string("[") + kDetails + R"(,"A3-SECRET",{"kid":"ap"},"x-value"])").c_str(),
       (head +
        R"(,"secretKey":"A3-SECRET","muk":{"kid":"ap","k":null,"ext":null},"srpX":"x-value"})")
           .c_str()},
      {(std::string("[") + kDetails + R"(,null,{"kid":"ap"}])").c_str(),
       "error: invalid length 3, expected struct NmFullAccountDetails with 4 elements"},
      {(head + R"(,"details":{}})").c_str(), "error: duplicate field `details`"},
      {(head + "}").c_str(), "error: missing field `muk`"},
      {(head + R"(,"muk":{"kid":"ap","k":5}})").c_str(),
       "error: data did not match any variant of untagged enum MaybeOwnedStr"},
      {(head + R"(,"muk":{"kid":"ap","k":"A+"}})").c_str(), "error: JwkBadEncoding"},
      {(head + R"(,"muk":{"kid":"ap","alg":"a256gcm"}})").c_str(),
       "error: unknown variant `a256gcm`, expected one of `RSA-OAEP`, `RSA-OAEP-256`, `A256GCM`, "
       "`ECDH-ES`, `ES256`"},
  });
}

TEST(TelemetryEvents, Forms) {
  constexpr const char* kClick =
      R"({"type":"Click","data":{"componentType":"button","componentName":"2FA","source":null,"category":"help_menu","account":""}})";
  expect_cases<TelemetryEventRequest>({
      {R"({"x":1,"data":{"componentName":"2FA","componentType":{"button":null},"account":"","category":"help_menu"},"type":"Click"})",
       kClick},
      {R"(["Click",{"componentType":"button","componentName":"2FA","category":"help_menu","account":""}])",
       kClick},
      {R"([2,{"componentType":"button","componentName":"2FA","account":"a"}])",
       R"({"type":"View","data":{"componentType":"button","componentName":"2FA","source":null,"category":null,"account":"a"}})"},
      {R"(["ClickAllAccounts",{"componentType":"link","componentName":"done","account":"ignored"}])",
       R"({"type":"ClickAllAccounts","data":{"componentType":"link","componentName":"done","source":null,"category":null}})"},
      {R"(["BackgroundAction",{"name":"pin_extension","componentType":"x"}])",
       R"({"type":"BackgroundAction","data":{"name":"pin_extension","category":null}})"},
      {R"(["BackgroundAction",{}])", "error: missing field `name`"},
      {R"(["Click",{"componentType":"button"}])", "error: missing field `componentName`"},
      {R"(["Click",{"componentType":"button","componentName":"done"}])",
       "error: missing field `account`"},
      {R"(["Click",{"ComponentType":"button","componentName":"done","account":""}])",
       "error: missing field `componentType`"},
      {R"(["Click",{"componentType":"button","componentName":"done","account":5}])",
       "error: invalid type: integer `5`, expected a string"},
      {R"(["Click",{"source":null,"source":"help_menu"}])", "error: duplicate field `source`"},
      {R"(["Click",{"componentType":5}])",
       "error: invalid type: integer `5`, expected string or map"},
      {R"(["Click",{"componentType":{}}])",
       "error: invalid value: map, expected map with a single key"},
      {R"(["Click",{"componentName":{"done":1}}])",
       "error: invalid type: integer `1`, expected unit"},
      {R"({"type":"Click","data":{"componentType":{"button":{}},"componentName":"done","account":""}})",
       "error: invalid type: map, expected unit",
       R"({"type":"Click","data":{"componentType":"button","componentName":"done","source":null,"category":null,"account":""}})"},
      {R"({"data":{"componentType":{"button":{}},"componentName":"done","account":""},"type":"Click"})",
       R"({"type":"Click","data":{"componentType":"button","componentName":"done","source":null,"category":null,"account":""}})"},
      {R"(["Click",[]])",
       "error: invalid type: sequence, expected struct variant TelemetryEventRequest::Click"},
      {R"(["View",null])",
       "error: invalid type: null, expected struct variant TelemetryEventRequest::View"},
      {R"({"type":"Click"})", "error: missing field `data`"},
      {R"({"data":{}})", "error: missing field `type`"},
      {R"({"type":2,"data":{}})", "error: invalid type: integer `2`, expected string or map"},
      {R"([7,{}])", "error: invalid value: integer `7`, expected variant index 0 <= i < 7"},
      {R"(["Click"])",
       "error: invalid length 1, expected adjacently tagged enum TelemetryEventRequest"},
      {R"(["BackgroundAction",{"name":"pin_extension"},0])",
       "error: invalid length 3, expected 2 elements in sequence"},
      {R"({"type":"click","data":{}})",
       "error: unknown variant `click`, expected one of `Click`, `ClickAllAccounts`, `View`, "
       "`ViewAllAccounts`, `Input`, `InputAllAccounts`, `BackgroundAction`"},
  });
}

constexpr const char* kThemed =
    R"({"id":"x","sources":[{"type":"ThemedIcon","content":{"file":"lock","description":null}}],"badge":null,"shape":"circle"})";

TEST(IconRecords, Icons) {
  expect_cases<Icon>({
      {R"({"id":"x","sources":[]})", R"({"id":"x","sources":[],"badge":null,"shape":null})"},
      {R"(["a",[],null,"circle"])", R"({"id":"a","sources":[],"badge":null,"shape":"circle"})"},
      {R"({"shape":"circle","sources":[{"content":{"file":"lock","description":null},"type":"ThemedIcon"}],"id":"x"})",
       kThemed},
      {R"({"id":"x","sources":[[3,{"file":"lock"}]],"shape":{"circle":null}})", kThemed},
      {R"({"id":"x","sources":[],"badge":{"lock":null}})",
       R"({"id":"x","sources":[],"badge":"lock","shape":null})"},
      {R"({"id":"x","sources":[],"badge":{"lock":true}})",
       "error: invalid type: boolean `true`, expected unit"},
      {R"({"id":"x","sources":[],"badge":{}})",
       "error: invalid value: map, expected map with a single key"},
      {R"({"id":"x","sources":[],"badge":"Lock"})",
       "error: unknown variant `Lock`, expected one of `favorite`, `lock`, `chevron`, "
       "`chevronPressed`, `key`, `verified`"},
      {R"({"id":"x","sources":[],"badge":1})",
       "error: invalid type: integer `1`, expected string or map"},
      {R"(["a",[]])", "error: invalid length 2, expected struct Icon with 4 elements"},
      {R"(["a",[],null,null,1])", "error: invalid length 5, expected 4 elements in sequence"},
      {R"([7])", "error: invalid type: integer `7`, expected a string"},
      {R"({"id":"x","id":"x","sources":[]})", "error: duplicate field `id`"},
      {R"({"sources":[]})", "error: missing field `id`"},
      {R"({"id":"x"})", "error: missing field `sources`"},
      {R"({"id":"x","sources":{}})", "error: invalid type: map, expected a sequence"},
  });
}

TEST(IconRecords, Sources) {
  expect_cases<IconSource>({
      {R"({"type":"RichIcon","content":{"url":"u"}})",
       R"({"type":"RichIcon","content":{"url":"u","masked":null,"description":null}})"},
      {R"(["RichIcon",["u",null,null]])",
       R"({"type":"RichIcon","content":{"url":"u","masked":null,"description":null}})"},
      {R"([0,{"url":"u","masked":true}])",
       R"({"type":"RichIcon","content":{"url":"u","masked":true,"description":null}})"},
      {R"({"type":0,"content":{"url":"u"}})",
       "error: invalid type: integer `0`, expected string or map"},
      {R"({"type":{"RichIcon":null},"content":{"url":"u"}})",
       R"({"type":"RichIcon","content":{"url":"u","masked":null,"description":null}})"},
      {R"({"type":{"RichIcon":1},"content":{"url":"u"}})",
       "error: invalid type: integer `1`, expected unit"},
      {R"({"type":"RichIcon"})", "error: missing field `content`"},
      {R"({"content":{}})", "error: missing field `type`"},
      {R"({"type":"RichIcon","content":{"url":"u"},"type":"RichIcon"})",
       "error: duplicate field `type`"},
      {R"([6,{}])", "error: invalid value: integer `6`, expected variant index 0 <= i < 6"},
      {R"({"type":"richIcon","content":{}})",
       "error: unknown variant `richIcon`, expected one of `RichIcon`, `CustomIcon`, "
       "`DefaultIcon`, `ThemedIcon`, `MonogramIcon`, `CompositeIcon`"},
      {R"({"type":"RichIcon","content":{"url":"u","masked":null,"masked":true}})",
       "error: duplicate field `masked`"},
      {R"({"type":"RichIcon","content":{"url":"u","masked":"true"}})",
       "error: invalid type: string \"true\", expected a boolean"},
      {R"(["RichIcon",["u"]])",
       "error: invalid length 1, expected struct RichIconSource with 3 elements"},
      {R"(["RichIcon",["u",null,null,null]])",
       "error: invalid length 4, expected 3 elements in sequence"},
      {R"(["CustomIcon",["f","g"]])", "error: invalid length 2, expected 1 element in sequence"},
      {R"(["CustomIcon",{"fileId":""}])", R"({"type":"CustomIcon","content":{"fileId":""}})"},
      {R"(["MonogramIcon",{}])", "error: missing field `value`"},
      {R"(["MonogramIcon",{"value":"Q"}])", "error: missing field `color`"},
      {R"(["MonogramIcon",["Q","#fff"]])",
       R"({"type":"MonogramIcon","content":{"value":"Q","color":"#fff"}})"},
      {R"(["ThemedIcon",{"file":"accountFamily"}])",
       "error: unknown variant `accountFamily`, expected one of `allItems`, "
       "`appleWatchAdd`, `appleWatchRemove`, `archive`, `archiveLarge`, "
       "`biometricUnlockAppleFaceId`, `biometricUnlockAppleTouchId`, "
       "`biometricUnlockAppleWatch`, `biometricUnlock`, `biometricUnlockFingerprint`, "
       "`biometricUnlockWindowsHello`, `cancel`, `cancelOutline`, `checkmark`, "
       "`checkmarkCircle`, `checkmarkFilled`, `chevronDown`, `chevronLeft`, "
       "`chevronRight`, `chevronUp`, `circle`, `close`, `collapsedMenu`, `copy`, "
       "`creditCard`, `customizeHome`, `delete`, `deleteRow`, `disclosure`, `document`, "
       "`documentEmpty`, `download`, `dragHandle`, `dropdown`, `edit`, `email`, "
       "`emergencyKit`, `externalLink`, `favoriteOff`, `favoriteOn`, `filter`, `find`, "
       "`folder`, `frozen`, `git`, `help`, `helpBubble`, `hide`, `import`, "
       "`information`, `insertText`, `integration`, `itemHistory`, `itemSharing`, "
       "`ladybug`, `largeType`, `link`, `lock`, `minus`, `missing`, `modeDark`, "
       "`modeLight`, `modeSystem`, `move`, `navigateBack`, `navigateForward`, "
       "`newWindow`, `noConnection`, `noConnectionLarge`, `noResults`, `notifications`, "
       "`quorvane`, `quorvaneLocked`, `openInBrowser`, `overflow`, `overflowApple`, "
       "`overflowHorizontal`, `passkey`, `password`, `paste`, `personLocation`, `pin`, "
       "`pinUnlock`, `plus`, `plusSmall`, `previousSize`, `print`, `unpin`, "
       "`qrCodeScan`, `recentlyDeleted`, `recentlyDeletedLarge`, `refresh`, `report`, "
       "`restore`, `review`, `search`, `select`, `settings`, `settingsAdvanced`, "
       "`share`, `shareHistory`, `show`, `sidebar`, `signIn`, `sort`, `suggestions`, "
       "`tabBarHome`, `tabBarItems`, `tabBarSearch`, `tabBarSettings`, "
       "`tabBarVerifier`, `tabBarWallet`, `tabBarVigilon`, `tags`, `terminal`, `trash`, "
       "`trashLarge`, `brisquel`, `twitter`, `unlock`, `unlockSettingBiometric`, "
       "`unlockSettingBiometricDisabled`, `unlockSettingBiometricAppleFaceId`, "
       "`unlockSettingBiometricAppleFaceIdDisabled`, "
       "`unlockSettingBiometricAppleTouchId`, "
       "`unlockSettingBiometricAppleTouchIdDisabled`, "
       "`unlockSettingBiometricAppleWatch`, `unlockSettingPassword`, "
       "`unlockSettingPinUnlock`, `unlockSettingPinUnlockDisabled`, `upload`, `user`, "
       "`users`, `userSmall`, `usersSmall`, `verifierAccepted`, `verifierPending`, "
       "`verifierRejected`, `verifierShield`, `warning`, `warningLarge`, `vigilon`, "
       "`vigilonCompromisedDomain`, `vigilonExpiring`, `vigilonReusedPassword`, "
       "`vigilonTwoFactorAvailable`, `vigilonUnsecuredWebsite`, "
       "`vigilonVulnerablePassword`, `vigilonWeakPassword`, `vigilonDuplicateItem`, "
       "`vigilonWrongAccount`, `whatsApp`"},
      {R"(["DefaultIcon",{"file":{"accountFamily":null}}])",
       R"({"type":"DefaultIcon","content":{"file":"accountFamily","masked":null,"description":null}})"},
      {R"(["CompositeIcon",{"components":[]}])",
       R"({"type":"CompositeIcon","content":{"components":[]}})"},
      {R"(["CompositeIcon",{"components":[{"id":"c","sources":[["CustomIcon",["f"]]]}]}])",
       R"({"type":"CompositeIcon","content":{"components":[{"id":"c","sources":[{"type":"CustomIcon","content":{"fileId":"f"}}],"badge":null,"shape":null}]}})"},
      {R"("RichIcon")",
       "error: invalid type: string \"RichIcon\", expected adjacently tagged enum IconSource"},
      {R"([])", "error: invalid length 0, expected adjacently tagged enum IconSource"},
  });
}

TEST(IconRecords, DeepTreesAreBoundedAndFreedWithoutRecursion) {
  // Beyond the nesting limit the reader refuses the text before any record
  // is read.
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += R"({"id":"x","sources":[["CompositeIcon",{"components":[)";
  deep += R"({"id":"leaf","sources":[]})";
  for (int i = 0; i < 40; ++i) deep += "]}]]}";
  EXPECT_EQ(testing::read_in_place<Icon>(deep),
            "parse error: recursion limit exceeded at line 1 column 1347");
  // A tree built in memory far deeper than any stack allows is freed in a loop.
  Icon root("leaf", {});
  for (int i = 0; i < 200000; ++i) {
    Icon parent("p", {});
    parent.sources.emplace_back(CompositeIconSource{});
    std::get<CompositeIconSource>(parent.sources.back()).components.push_back(std::move(root));
    root = std::move(parent);
  }
}

TEST(NativeAutofillRecords, SavingLocationsAndItems) {
  constexpr const char* kIcon = R"({"id":"i","sources":[],"badge":null,"shape":null})";
  const std::string location =
      std::string(R"({"accountUuid":"a","accountDisplayName":"A","accountIcon":)") + kIcon +
      R"(,"vaultUuid":"v","vaultDisplayName":"V","vaultIcon":)" + kIcon + "}";
  const std::string location_array =
      std::string(R"(["a","A",)") + kIcon + R"(,"v","V",)" + kIcon + "]";
  expect_cases<ItemSavingLocation>({
      {location_array.c_str(), location.c_str()},
      {(location.substr(0, location.size() - 1) + R"(,"extra":[1,{}]})").c_str(), location.c_str()},
      {R"({})", "error: missing field `accountUuid`"},
      {R"([])", "error: invalid length 0, expected struct ItemSavingLocation with 6 elements"},
      {(location_array.substr(0, location_array.size() - 1) + ",7]").c_str(),
       "error: invalid length 7, expected 6 elements in sequence"},
  });
  const std::string item =
      std::string(
          R"({"id":"1","itemSpecifier":{"accountUuid":"a","vaultUuid":"v","itemUuid":"i"},"title":"t","subtitle":"s","icon":)") +
      kIcon + R"(,"hasPasskey":true,"hasOneTimeCode":false})";
  expect_cases<NativeAutofillExistingPasskeyVault>({
      {(R"({"location":)" + location + R"(,"items":[)" + item + "]}").c_str(),
       (R"({"location":)" + location + R"(,"items":[)" + item + "]}").c_str()},
      {(R"({"location":)" + location + R"(,"items":{}})").c_str(),
       "error: invalid type: map, expected a sequence"},
  });
  expect_cases<NativeAutofillItemOverview>({
      {(item.substr(0, item.find(R"("hasPasskey")")) + R"("hasPasskey":1,"hasOneTimeCode":false})")
           .c_str(),
       "error: invalid type: integer `1`, expected a boolean"},
      {(item.substr(0, item.find(R"(,"hasOneTimeCode")")) + "}").c_str(),
       "error: missing field `hasOneTimeCode`"},
  });
  expect_cases<NativeAutofillCollectionType>({
      {R"({"lockedAccount":null})", R"("lockedAccount")"},
      {R"("Account")",
       "error: unknown variant `Account`, expected one of `account`, `lockedAccount`, "
       "`vaultCollection`"},
      {R"({"account":1})", "error: invalid type: integer `1`, expected unit"},
  });
}

TEST(PasskeyRecords, RawDataAndPrf) {
  constexpr const char* kRaw =
      R"({"relyingPartyIdentifier":"rp","clientDataHash":[0,255],"userHandle":[],"userName":"u","algorithms":[-7,-257],"uvPreference":"preferred","extensionInput":{"prf":null}})";
  expect_cases<PasskeyRawData>({
      {kRaw, kRaw},
      {R"(["rp",[0,255],[],"u",[-7,-257],{"preferred":null},{}])", kRaw},
      {R"({"relyingPartyIdentifier":"rp","clientDataHash":[0,255],"userHandle":[],"userName":"u","algorithms":[],"uvPreference":"preferred"})",
       "error: missing field `extensionInput`"},
      {R"(["rp","AP8",[],"u",[],"required",{}])",
       "error: invalid type: string \"AP8\", expected a sequence"},
      {R"(["rp",[256],[],"u",[],"required",{}])",
       "error: invalid value: integer `256`, expected u8"},
      {R"(["rp",[],[],"u",[9223372036854775808],"required",{}])",
       "error: invalid value: integer `9223372036854775808`, expected i64"},
      {R"(["rp",[],[],"u",[1.5],"required",{}])",
       "error: invalid type: floating point `1.5`, expected i64"},
      {R"(["rp",[],[],"u",[],{"preferred":0},{}])",
       "error: invalid type: integer `0`, expected unit"},
      {R"(["rp",[],[],"u",[],"Preferred",{}])",
       "error: unknown variant `Preferred`, expected one of `required`, `preferred`, "
       "`discouraged`"},
      {R"(["rp",[],[],"u",[],"required",null])",
       "error: invalid type: null, expected struct AppleRegisterPasskeyExtensionInput"},
      {R"(["rp",[],[],"u",[],"required",[]])",
       "error: invalid length 0, expected struct AppleRegisterPasskeyExtensionInput with 1 "
       "element"},
      {R"(["rp",[],[],"u",[],"required",[null,null]])",
       "error: invalid length 2, expected 1 element in sequence"},
      {R"(["rp",[],[],"u",[],"required",{"prf":null,"prf":null}])", "error: duplicate field `prf`"},
      {R"(["rp",[],[],"u",[],"required",{"prf":{"inputValues":{"first":[1]}}}])",
       "error: missing field `shouldCheckForSupport`"},
  });
  expect_cases<PasskeyExtensionPrfInputValues>({
      {R"({"first":[]})", R"({"first":[],"second":null})"},
      {R"([[],null])", R"({"first":[],"second":null})"},
      {R"([[1]])",
       "error: invalid length 1, "
       "expected struct PasskeyExtensionPrfInputValues with 2 elements"},
      {R"({"second":[]})", "error: missing field `first`"},
      {R"({"first":null})", "error: invalid type: null, expected a sequence"},
  });
  // Inputs by credential keep their first order and the last value of a
  // repeated id, so the written frame is the same for the same input.
  expect_cases<AppleAuthenticatePasskeyExtensionInput>({
      {R"({"prf":{"perCredentialInputValues":{"b":{"first":[1]},"a":{"first":[2]},"b":{"first":[3]}}}})",
       R"({"prf":{"inputValues":null,"perCredentialInputValues":{"b":{"first":[3],"second":null},"a":{"first":[2],"second":null}}}})"},
      {R"({"prf":{"perCredentialInputValues":[]}})",
       "error: invalid type: sequence, expected a map"},
  });
}

TEST(DeviceRecords, Forms) {
  constexpr const char* kDevice =
      R"({"uuid":"u","clientName":"cn","clientVersion":"cv","model":"m","name":"n","osName":"on","osVersion":"ov","userAgent":"ua"})";
  expect_cases<K7DeviceInfo>({
      {R"({"userAgent":"ua","osVersion":"ov","osName":"on","name":"n","model":"m","clientVersion":"cv","clientName":"cn","uuid":"u","x":{"y":[]}})",
       kDevice},
      {R"({"uuid":"u","clientName":"cn","clientVersion":"cv","name":"n","osName":"on","osVersion":"ov"})",
       "error: missing field `model`"},
      {R"({"uuid":"u","name":"n","name":"n"})", "error: duplicate field `name`"},
      {R"(["u","cn","cv","m","n","on","ov"])",
       "error: invalid length 7, expected struct K7DeviceInfo with 8 elements"},
      {R"(["u","cn","cv","m","n","on","ov","ua","x"])",
       "error: invalid length 9, expected 8 elements in sequence"},
      {R"(["u","cn","cv","m","n","on",null,"ua"])", "error: invalid type: null, expected a string"},
      {R"("u")", "error: invalid type: string \"u\", expected struct K7DeviceInfo"},
  });
  expect_cases<NmOrrinexIntegrationDeviceInfo>({
      {R"(["u","p"])", R"({"uuid":"u","partnerName":"p"})"},
      {R"({"partnerName":"p"})", "error: missing field `uuid`"},
      {R"([])",
       "error: invalid length 0, expected struct NmOrrinexIntegrationDeviceInfo with 2 elements"},
      {R"(["u"])",
       "error: invalid length 1, expected struct NmOrrinexIntegrationDeviceInfo with 2 elements"},
      {R"(["u","p","x"])", "error: invalid length 3, expected 2 elements in sequence"},
      {R"(5)", "error: invalid type: integer `5`, expected struct NmOrrinexIntegrationDeviceInfo"},
  });
}

// The key record as the vocabulary reads it from buffered answers ("muk",
// "sessionKey") and writes it on.
TEST(JwkRecord, BufferedForms) {
  expect_cases<crypto::Jwk>({
      {R"({"kid":"ap"})", R"({"kid":"ap","k":null,"ext":null})"},
      {R"({"kty":null,"kid":"","alg":null,"k":null,"ext":null,"key_ops":null})",
       R"({"kid":"","k":null,"ext":null})"},
      {R"({"kty":"oct","kid":"mp","alg":"A256GCM","x":{"y":[1]}})",
       R"({"kty":"oct","kid":"mp","alg":"A256GCM","k":null,"ext":null})"},
      {R"({})", "error: missing field `kid`"},
      {R"({"kid":"x","kid":"y"})", "error: duplicate field `kid`"},
      {R"({"kid":"a","k":"AQID"})", R"({"kid":"a","k":"AQID","ext":null})"},
      {R"({"kid":"a","k":"AQID=="})", R"({"kid":"a","k":"AQID","ext":null})"},
      {R"({"kid":"a","k":"A/ID"})", "error: JwkBadEncoding"},
      {R"({"kid":"a","k":""})", R"({"kid":"a","k":"","ext":null})"},
      {R"({"kid":"a","k":5})",
       "error: data did not match any variant of untagged enum MaybeOwnedStr"},
      {R"(["oct","mp"])", "error: invalid length 3, expected struct Jwk with 6 elements"},
      {R"(["oct","mp",null,null])", R"({"kty":"oct","kid":"mp","k":null,"ext":null})"},
      {R"([])", "error: invalid length 1, expected struct Jwk with 6 elements"},
      {R"(["oct"])", "error: invalid length 1, expected struct Jwk with 6 elements"},
      {R"(["oct","mp",null,null,null,null,null])",
       "error: invalid length 7, expected 6 elements in sequence"},
      {R"({"kid":"a","kty":"rsa"})",
       "error: unknown variant `rsa`, expected one of `RSA`, `oct`, `EC`, `OKP`"},
      {R"({"kid":"a","kty":{"RSA":null}})", R"({"kty":"RSA","kid":"a","k":null,"ext":null})"},
      {R"({"kid":"a","kty":{"RSA":{}}})", "error: invalid type: map, expected unit",
       R"({"kty":"RSA","kid":"a","k":null,"ext":null})"},
      {R"({"kid":"a","kty":0})", "error: invalid type: integer `0`, expected string or map"},
      {R"({"kid":"a","kty":{}})", "error: invalid value: map, expected map with a single key"},
      {R"({"kid":"a","key_ops":["sign","sign"]})",
       R"({"kid":"a","k":null,"ext":null,"key_ops":["sign","sign"]})"},
      {R"({"kid":"a","key_ops":[]})", R"({"kid":"a","k":null,"ext":null,"key_ops":[]})"},
      {R"({"kid":"a","key_ops":"sign"})",
       "error: invalid type: string \"sign\", expected a sequence"},
      {R"({"kid":"a","ext":"true"})", "error: invalid type: string \"true\", expected a boolean"},
      {R"("mp")", "error: invalid type: string \"mp\", expected struct Jwk"},
  });
}

TEST(PasskeyRecords, PrfExtensionRecords) {
  expect_cases<AppleRegisterPasskeyExtensionPrfInput>({
      {R"({"shouldCheckForSupport":true,"extra":{"x":[1]}})",
       R"({"inputValues":null,"shouldCheckForSupport":true})"},
      {R"({"shouldCheckForSupport":false,"inputValues":{"first":[1,2,3]}})",
       R"({"inputValues":{"first":[1,2,3],"second":null},"shouldCheckForSupport":false})"},
      {R"({"inputValues":null})", "error: missing field `shouldCheckForSupport`"},
      {R"({"shouldCheckForSupport":null})", "error: invalid type: null, expected a boolean"},
      {R"({"shouldCheckForSupport":"true"})",
       "error: invalid type: string \"true\", expected a boolean"},
      {R"([null,true])", R"({"inputValues":null,"shouldCheckForSupport":true})"},
      {R"([null])",
       "error: invalid length 1, expected struct AppleRegisterPasskeyExtensionPrfInput with 2 "
       "elements"},
      {R"([true])",
       "error: invalid type: boolean `true`, expected struct PasskeyExtensionPrfInputValues"},
      {R"([null,true,1])", "error: invalid length 3, expected 2 elements in sequence"},
  });
  expect_cases<AppleRegisterPasskeyExtensionOutput>({
      {R"({"prf":null})", R"({"prf":null})"},
      {R"({})", R"({"prf":null})"},
      {R"([null])", R"({"prf":null})"},
      {R"([])",
       "error: invalid length 0, expected struct AppleRegisterPasskeyExtensionOutput with 1 "
       "element"},
      {R"([null,null])", "error: invalid length 2, expected 1 element in sequence"},
      {R"({"prf":{}})", "error: missing field `isSupported`"},
      {R"({"prf":{"isSupported":false,"second":[9]}})",
       R"({"prf":{"isSupported":false,"first":null,"second":[9]}})"},
      {R"({"prf":{"isSupported":true,"first":[],"second":null}})",
       R"({"prf":{"isSupported":true,"first":[],"second":null}})"},
      {R"({"prf":{"isSupported":true,"first":[256]}})",
       "error: invalid value: integer `256`, expected u8"},
      {R"({"prf":{"isSupported":true,"first":[-1]}})",
       "error: invalid value: integer `-1`, expected u8"},
      {R"({"prf":{"isSupported":true,"first":[1.5]}})",
       "error: invalid type: floating point `1.5`, expected u8"},
      {R"({"prf":{"isSupported":true,"first":"AQ"}})",
       "error: invalid type: string \"AQ\", expected a sequence"},
      {R"({"prf":[true,null,null]})", R"({"prf":{"isSupported":true,"first":null,"second":null}})"},
      {R"({"prf":[true,null]})",
       "error: invalid length 2, expected struct AppleRegisterPasskeyExtensionPrfOutput with 3 "
       "elements"},
      {R"({"prf":{"isSupported":true,"isSupported":true}})",
       "error: duplicate field `isSupported`"},
      {R"({"prf":{"first":null,"first":[1],"isSupported":true}})",
       "error: duplicate field `first`"},
      {R"({"prf":true})",
       "error: invalid type: boolean `true`, expected struct "
       "AppleRegisterPasskeyExtensionPrfOutput"},
  });
  expect_cases<AppleAuthenticatePasskeyExtensionPrfInput>({
      {R"({})", R"({"inputValues":null,"perCredentialInputValues":null})"},
      {R"([null,null])", R"({"inputValues":null,"perCredentialInputValues":null})"},
      {R"({"perCredentialInputValues":{}})",
       R"({"inputValues":null,"perCredentialInputValues":{}})"},
      {R"({"perCredentialInputValues":{"a":{"first":[1]},"a":{"first":[2]}}})",
       R"({"inputValues":null,"perCredentialInputValues":{"a":{"first":[2],"second":null}}})"},
      {R"({"perCredentialInputValues":{"a":null}})",
       "error: invalid type: null, expected struct PasskeyExtensionPrfInputValues"},
      {R"({"inputValues":{"second":[1]}})", "error: missing field `first`"},
      {R"({"perCredentialInputValues":null,"perCredentialInputValues":{}})",
       "error: duplicate field `perCredentialInputValues`"},
  });
  expect_cases<AppleAuthenticatePasskeyPrfOutput>({
      {R"({"first":[0]})", R"({"first":[0],"second":null})"},
      {R"({"second":[0]})", "error: missing field `first`"},
      {R"({"first":null})", "error: invalid type: null, expected a sequence"},
      {R"([[1],null])", R"({"first":[1],"second":null})"},
      {R"([[1]])",
       "error: invalid length 1, expected struct AppleAuthenticatePasskeyPrfOutput with 2 "
       "elements"},
  });
}

}  // namespace
}  // namespace qv::nm
