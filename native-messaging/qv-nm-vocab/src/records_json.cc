// The descriptions of the account, telemetry, icon and native-autofill
// records: every record once, as its keys, members and codecs.
#include "qv/nm/json.h"

#include <string>

#include "qv/random/keyed_hash.h"

namespace {

using namespace qv::nm;  // NOLINT: the descriptions name every record
using qv::Err;
using qv::json::Adjacent;
using qv::json::Member;
using qv::json::Mode;
using qv::json::OrNone;
using qv::json::Presence;
using qv::json::Reader;
using qv::json::Record;
using qv::json::Status;
using qv::json::UnitEnum;
using qv::json::Value;
using qv::json::Writer;

// A variant whose content is an object of keys declared on the variant.
template <class T>
Record<T> struct_variant(std::string_view type, std::string_view variant) {
  std::string name = std::string(type) + "::" + std::string(variant);
  return Record<T>(name).expecting("struct variant " + name).object_only();
}

template <class T>
Record<T> account_event(std::string_view variant) {
  using E = TelemetryAccountEvent;
  return struct_variant<T>("TelemetryEventRequest", variant)
      .field("componentType", &E::component_type)
      .field("componentName", &E::component_name)
      .field("source", &E::source)
      .field("category", &E::category)
      .field("account", &E::account);
}

template <class T>
Record<T> all_accounts_event(std::string_view variant) {
  using E = TelemetryAllAccountsEvent;
  return struct_variant<T>("TelemetryEventRequest", variant)
      .field("componentType", &E::component_type)
      .field("componentName", &E::component_name)
      .field("source", &E::source)
      .field("category", &E::category);
}

// Inputs by credential id: an object read in order; a repeated id keeps its
// first place and takes the later value (a keyed index finds it).
struct CredentialInputs {
  static Status read(Value& v, Mode m, PrfInputsByCredential& out) {
    if (!v.is_object()) return Err(qv::json::invalid_type(qv::json::describe(v), "a map"));
    out.clear();
    qv::random::KeyedMap<size_t> index;
    for (Member& mem : v.members()) {
      PasskeyExtensionPrfInputValues x;
      QV_TRY(qv::json::Codec<PasskeyExtensionPrfInputValues>::read(mem.value, m, x));
      auto [at, added] = index.try_emplace(std::string(mem.key()), out.size());
      if (added) {
        out.emplace_back(std::string(mem.key()), std::move(x));
      } else {
        out[at->second].second = std::move(x);
      }
    }
    return {};
  }
  static Status read(Reader& r, PrfInputsByCredential& out) {
    return qv::json::read_buffered(r, Mode::kInPlace,
                                   [&](Value& v, Mode m) { return read(v, m, out); });
  }
  static void write(Writer& w, const PrfInputsByCredential& v) {
    w.begin_object();
    for (const auto& [id, x] : v) {
      w.key(id);
      qv::json::Codec<PasskeyExtensionPrfInputValues>::write(w, x);
    }
    w.end_object();
  }
};

}  // namespace

// ---- accounts ----

QV_JSON_DEFINE(NmAccountDetails) {
  using R = NmAccountDetails;
  return Record<R>("NmAccountDetails")
      .field("accountUuid", &R::account_uuid)
      .field("accountName", &R::account_name)
      .field("userState", &R::user_state)
      .field("userVersion", &R::user_version)
      .field("email", &R::email)
      .field("server", &R::server)
      .field("signInAddress", &R::sign_in_address)
      .field("userUuid", &R::user_uuid)
      // May be left off the end of the array form; written only when present.
      .field("ssoMigrationEnforcement", &R::sso_migration_enforcement,
             {.presence = Presence::kDefault, .write = qv::json::WriteAs::kOmitIfAbsent});
}

QV_JSON_DEFINE(NmFullAccountDetails) {
  using R = NmFullAccountDetails;
  return Record<R>("NmFullAccountDetails")
      .field("details", &R::details)
      .field("secretKey", &R::secret_key)
      .field("muk", &R::muk)
      .field("srpX", &R::srp_x);
}

QV_JSON_DEFINE(NmAccountSummary) {
  using R = NmAccountSummary;
  return Record<R>("NmAccountSummary")
      .field("accountName", &R::account_name)
      .field("userUuid", &R::user_uuid)
      .field("userVersion", &R::user_version)
      .field("email", &R::email)
      .field("server", &R::server);
}

QV_JSON_DEFINE(NmLimitedAccountDetails) {
  using R = NmLimitedAccountDetails;
  return Record<R>("NmLimitedAccountDetails")
      .field("accountUuid", &R::account_uuid)
      .field("signInAddress", &R::sign_in_address)
      .flatten<OrNone<qv::json::Codec<NmAccountSummary>>>(&R::summary);
}

QV_JSON_DEFINE(NmAccount) {
  static constexpr std::string_view kNames[] = {"Unlocked", "Locked"};
  return Adjacent<NmAccount>("NmAccount", kNames);
}

// ---- telemetry events ----

QV_JSON_DEFINE(TelemetryClick) { return account_event<TelemetryClick>("Click"); }
QV_JSON_DEFINE(TelemetryClickAllAccounts) {
  return all_accounts_event<TelemetryClickAllAccounts>("ClickAllAccounts");
}
QV_JSON_DEFINE(TelemetryView) { return account_event<TelemetryView>("View"); }
QV_JSON_DEFINE(TelemetryViewAllAccounts) {
  return all_accounts_event<TelemetryViewAllAccounts>("ViewAllAccounts");
}
QV_JSON_DEFINE(TelemetryInput) { return account_event<TelemetryInput>("Input"); }
QV_JSON_DEFINE(TelemetryInputAllAccounts) {
  return all_accounts_event<TelemetryInputAllAccounts>("InputAllAccounts");
}
QV_JSON_DEFINE(TelemetryBackgroundActionEvent) {
  using E = TelemetryBackgroundActionEvent;
  return struct_variant<E>("TelemetryEventRequest", "BackgroundAction")
      .field("name", &E::name)
      .field("category", &E::category);
}

QV_JSON_DEFINE(TelemetryEventRequest) {
  static constexpr std::string_view kNames[] = {
      "Click",           "ClickAllAccounts", "View", "ViewAllAccounts", "Input", "InputAllAccounts",
      "BackgroundAction"};
  return Adjacent<TelemetryEventRequest>("TelemetryEventRequest", kNames).keys("type", "data");
}

// ---- icons ----

QV_JSON_DEFINE(RichIconSource) {
  using R = RichIconSource;
  return Record<R>("RichIconSource")
      .field("url", &R::url)
      .field("masked", &R::masked)
      .field("description", &R::description);
}
QV_JSON_DEFINE(CustomIconSource) {
  return Record<CustomIconSource>("CustomIconSource").field("fileId", &CustomIconSource::file_id);
}
QV_JSON_DEFINE(DefaultIconSource) {
  using R = DefaultIconSource;
  return Record<R>("DefaultIconSource")
      .field("file", &R::file)
      .field("masked", &R::masked)
      .field("description", &R::description);
}
QV_JSON_DEFINE(ThemedIconSource) {
  using R = ThemedIconSource;
  return Record<R>("ThemedIconSource")
      .field("file", &R::file)
      .field("description", &R::description);
}
QV_JSON_DEFINE(IconColor) { return qv::json::Newtype<IconColor>(&IconColor::value); }
QV_JSON_DEFINE(MonogramIconSource) {
  using R = MonogramIconSource;
  return Record<R>("MonogramIconSource").field("value", &R::value).field("color", &R::color);
}
QV_JSON_DEFINE(CompositeIconSource) {
  return Record<CompositeIconSource>("CompositeIconSource")
      .field("components", &CompositeIconSource::components);
}
QV_JSON_DEFINE(IconSource) {
  static constexpr std::string_view kNames[] = {"RichIcon",   "CustomIcon",   "DefaultIcon",
                                                "ThemedIcon", "MonogramIcon", "CompositeIcon"};
  return Adjacent<IconSource>("IconSource", kNames);
}
QV_JSON_DEFINE(Icon) {
  return Record<Icon>("Icon")
      .field("id", &Icon::id)
      .field("sources", &Icon::sources)
      .field("badge", &Icon::badge)
      .field("shape", &Icon::shape);
}

// ---- native autofill and passkeys ----

QV_JSON_DEFINE(ItemSavingLocation) {
  using R = ItemSavingLocation;
  return Record<R>("ItemSavingLocation")
      .field("accountUuid", &R::account_uuid)
      .field("accountDisplayName", &R::account_display_name)
      .field("accountIcon", &R::account_icon)
      .field("vaultUuid", &R::vault_uuid)
      .field("vaultDisplayName", &R::vault_display_name)
      .field("vaultIcon", &R::vault_icon);
}
QV_JSON_DEFINE(NativeAutofillItemOverview) {
  using R = NativeAutofillItemOverview;
  return Record<R>("NativeAutofillItemOverview")
      .field("id", &R::id)
      .field("itemSpecifier", &R::item_specifier)
      .field("title", &R::title)
      .field("subtitle", &R::subtitle)
      .field("icon", &R::icon)
      .field("hasPasskey", &R::has_passkey)
      .field("hasOneTimeCode", &R::has_one_time_code);
}
QV_JSON_DEFINE(NativeAutofillExistingPasskeyVault) {
  using R = NativeAutofillExistingPasskeyVault;
  return Record<R>("NativeAutofillExistingPasskeyVault")
      .field("location", &R::location)
      .field("items", &R::items);
}
QV_JSON_DEFINE(NativeAutofillCollectionType) {
  return UnitEnum<NativeAutofillCollectionType>("NativeAutofillCollectionType",
                                                {"account", "lockedAccount", "vaultCollection"});
}
QV_JSON_DEFINE(UserVerificationPreference) {
  return UnitEnum<UserVerificationPreference>("UserVerificationPreference",
                                              {"required", "preferred", "discouraged"});
}
QV_JSON_DEFINE(PasskeyExtensionPrfInputValues) {
  using R = PasskeyExtensionPrfInputValues;
  return Record<R>("PasskeyExtensionPrfInputValues")
      .field("first", &R::first)
      .field("second", &R::second);
}
QV_JSON_DEFINE(AppleRegisterPasskeyExtensionPrfInput) {
  using R = AppleRegisterPasskeyExtensionPrfInput;
  return Record<R>("AppleRegisterPasskeyExtensionPrfInput")
      .field("inputValues", &R::input_values)
      .field("shouldCheckForSupport", &R::should_check_for_support);
}
QV_JSON_DEFINE(AppleAuthenticatePasskeyExtensionPrfInput) {
  using R = AppleAuthenticatePasskeyExtensionPrfInput;
  return Record<R>("AppleAuthenticatePasskeyExtensionPrfInput")
      .field("inputValues", &R::input_values)
      .field<qv::json::OptionalOf<CredentialInputs>>("perCredentialInputValues",
                                                     &R::per_credential_input_values);
}
QV_JSON_DEFINE(AppleRegisterPasskeyExtensionPrfOutput) {
  using R = AppleRegisterPasskeyExtensionPrfOutput;
  return Record<R>("AppleRegisterPasskeyExtensionPrfOutput")
      .field("isSupported", &R::is_supported)
      .field("first", &R::first)
      .field("second", &R::second);
}
QV_JSON_DEFINE(AppleRegisterPasskeyExtensionInput) {
  return Record<AppleRegisterPasskeyExtensionInput>("AppleRegisterPasskeyExtensionInput")
      .field("prf", &AppleRegisterPasskeyExtensionInput::prf);
}
QV_JSON_DEFINE(AppleAuthenticatePasskeyExtensionInput) {
  return Record<AppleAuthenticatePasskeyExtensionInput>("AppleAuthenticatePasskeyExtensionInput")
      .field("prf", &AppleAuthenticatePasskeyExtensionInput::prf);
}
QV_JSON_DEFINE(AppleRegisterPasskeyExtensionOutput) {
  return Record<AppleRegisterPasskeyExtensionOutput>("AppleRegisterPasskeyExtensionOutput")
      .field("prf", &AppleRegisterPasskeyExtensionOutput::prf);
}
QV_JSON_DEFINE(PasskeyRawData) {
  using R = PasskeyRawData;
  return Record<R>("PasskeyRawData")
      .field("relyingPartyIdentifier", &R::relying_party_identifier)
      .field("clientDataHash", &R::client_data_hash)
      .field("userHandle", &R::user_handle)
      .field("userName", &R::user_name)
      .field("algorithms", &R::algorithms)
      .field("uvPreference", &R::uv_preference)
      .field("extensionInput", &R::extension_input);
}

// ---- model helpers ----

namespace qv::nm {

Icon::Icon(std::string id_, std::vector<IconSource> sources_, std::optional<IconBadge> badge_,
           std::optional<IconShape> shape_)
    : id(std::move(id_)), sources(std::move(sources_)), badge(badge_), shape(shape_) {}

Icon::~Icon() {
  // Component icons are moved out into one list and freed from there, so a
  // deep composite is released in a loop, not by one call per level.
  std::vector<Icon> pending;
  auto detach = [&pending](Icon& icon) {
    for (IconSource& s : icon.sources) {
      if (auto* c = std::get_if<CompositeIconSource>(&s)) {
        for (Icon& child : c->components) pending.push_back(std::move(child));
        c->components.clear();
      }
    }
  };
  detach(*this);
  while (!pending.empty()) {
    Icon next = std::move(pending.back());
    pending.pop_back();
    detach(next);
  }
}

bool operator==(const CompositeIconSource& a, const CompositeIconSource& b) {
  return a.components == b.components;
}

bool jwk_equal(const crypto::Jwk& a, const crypto::Jwk& b) {
  return a.kty == b.kty && a.kid == b.kid && a.alg == b.alg && a.k == b.k && a.ext == b.ext &&
         a.key_ops == b.key_ops;
}

bool operator==(const NmFullAccountDetails& a, const NmFullAccountDetails& b) {
  return a.details == b.details && a.secret_key == b.secret_key && jwk_equal(a.muk, b.muk) &&
         a.srp_x == b.srp_x;
}

bool operator==(const NmDelegatedSession& a, const NmDelegatedSession& b) {
  return a.session_id == b.session_id && jwk_equal(a.session_key, b.session_key) &&
         a.notifier == b.notifier;
}

std::string_view name_of(UserState v) { return json::Description<UserState>::get().name(v); }

}  // namespace qv::nm
