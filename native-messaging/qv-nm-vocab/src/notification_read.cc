// Reader of NmNotification.
#include "names.h"
#include "qv/nm/read.h"
#include "read_kit.h"

namespace qv::nm {

using json::Status;
using json::Value;
using kit::bits;
using kit::set;
template <class T>
using R = json::Result<T>;

namespace {

constexpr std::string_view kChangesKeys[] = {"upserted", "deleted"};
constexpr std::string_view kAccountUuidKey[] = {"accountUuid"};
constexpr std::string_view kItemUuidKey[] = {"itemUuid"};
constexpr std::string_view kUrlKey[] = {"url"};
constexpr std::string_view kEnrollmentKeys[] = {"enrollmentUuid", "accountUuid"};
constexpr std::string_view kEnabledStatusKey[] = {"enabledStatus"};
constexpr std::string_view kEligibleKey[] = {"eligible"};

R<std::vector<ItemSpecifier>> read_items(const Value& v, ReadForm form) {
  return kit::read_list(v, [form](const Value& e) { return read_item_specifier(e, form); });
}

R<NmAutofillChangeEvent> read_change_event(const Value& v, ReadForm form) {
  NmAutofillChangeEvent out;
  auto st = kit::read_tagged(
      v, form, {names::kAutofillChangeEvent, "adjacently tagged enum NmAutofillChangeEvent"},
      [&](std::size_t index, const Value* content, ReadForm f) -> Status {
        if (index == 0) {
          if (content) QV_TRY(kit::read_unit_content(*content, "unit variant NmAutofillChangeEvent::Populate"));
          out.emplace<0>();
          return {};
        }
        if (!content) return tl::make_unexpected(json::missing_field("content"));
        NmAutofillChanges changes;
        QV_TRY(kit::read_record(*content, {"struct NmAutofillChanges", kChangesKeys, bits({0, 1})},
                                [&](std::size_t i, const Value& x) -> Status {
                                  return set(i == 0 ? changes.upserted : changes.deleted,
                                             read_items(x, f));
                                }));
        out.emplace<1>(std::move(changes));
        return {};
      });
  if (!st) return kit::fail<NmAutofillChangeEvent>(std::move(st).error());
  return out;
}

// A variant record: object form only, every member required.
template <class T, class Fields>
Status variant_record(NmNotification& out, std::size_t index, const Value& v,
                      kit::Names keys, std::string_view name, Fields&& fields) {
  T rec;
  std::uint64_t required = keys.size() == 1 ? bits({0}) : bits({0, 1});
  QV_TRY(kit::read_record(v, {name, keys, required, SIZE_MAX, /*object_only=*/true},
                          [&](std::size_t i, const Value& f) { return fields(rec, i, f); }));
  switch (index) {
    case 7: if constexpr (std::is_same_v<T, NmAccountRemoved>) out.emplace<7>(std::move(rec)); break;
    case 11: if constexpr (std::is_same_v<T, NmFillItem>) out.emplace<11>(std::move(rec)); break;
    case 12: if constexpr (std::is_same_v<T, NmCloseTab>) out.emplace<12>(std::move(rec)); break;
    case 17: if constexpr (std::is_same_v<T, NmBeginAppEnrollmentWithExtension>) out.emplace<17>(std::move(rec)); break;
    case 18: if constexpr (std::is_same_v<T, NmCheckExtensionFirstSsoFlow>) out.emplace<18>(std::move(rec)); break;
    case 19: if constexpr (std::is_same_v<T, NmMacNativeAutofillStatusChanged>) out.emplace<19>(std::move(rec)); break;
    default: if constexpr (std::is_same_v<T, NmSecurityReviewEligibility>) out.emplace<20>(std::move(rec)); break;
  }
  return {};
}

Status read_content(NmNotification& out, std::size_t index, const Value* content, ReadForm form) {
  static constexpr bool kUnit[kNotificationCount] = {
      false, true, false, false, true, true, false, false, true, true, true,
      false, false, true, true, true, true, false, false, false, false};
  if (kUnit[index]) {
    if (content) QV_TRY(kit::read_unit_content(*content, "unit variant"));
    switch (index) {
      case 1: out.emplace<1>(); break;
      case 4: out.emplace<4>(); break;
      case 5: out.emplace<5>(); break;
      case 8: out.emplace<8>(); break;
      case 9: out.emplace<9>(); break;
      case 10: out.emplace<10>(); break;
      case 13: out.emplace<13>(); break;
      case 14: out.emplace<14>(); break;
      case 15: out.emplace<15>(); break;
      default: out.emplace<16>(); break;
    }
    return {};
  }
  if (!content) return tl::make_unexpected(json::missing_field("content"));
  const Value& c = *content;
  switch (index) {
    case 0: {
      QV_ASSIGN_OR_RETURN(auto state, read_lock_state(c, form));
      out.emplace<0>(state);
      return {};
    }
    case 2: {
      QV_ASSIGN_OR_RETURN(auto item, read_item_specifier(c, form));
      out.emplace<2>(std::move(item));
      return {};
    }
    case 3: {
      QV_ASSIGN_OR_RETURN(auto event, read_change_event(c, form));
      out.emplace<3>(std::move(event));
      return {};
    }
    case 6: {
      QV_ASSIGN_OR_RETURN(auto reason,
                          kit::read_bare_name(c, form, names::kBrowserVerificationFailureReason));
      out.emplace<6>(static_cast<BrowserVerificationFailureReason>(reason));
      return {};
    }
    case 7:
      return variant_record<NmAccountRemoved>(
          out, index, c, kAccountUuidKey, "struct variant NmNotification::AccountRemoved",
          [](NmAccountRemoved& r, std::size_t, const Value& f) { return set(r.account_uuid, kit::read_string(f)); });
    case 11:
      return variant_record<NmFillItem>(
          out, index, c, kItemUuidKey, "struct variant NmNotification::FillItem",
          [](NmFillItem& r, std::size_t, const Value& f) { return set(r.item_uuid, kit::read_shared_str(f)); });
    case 12:
      return variant_record<NmCloseTab>(
          out, index, c, kUrlKey, "struct variant NmNotification::CloseTab",
          [](NmCloseTab& r, std::size_t, const Value& f) { return set(r.url, kit::read_string(f)); });
    case 17:
      return variant_record<NmBeginAppEnrollmentWithExtension>(
          out, index, c, kEnrollmentKeys, "struct variant NmNotification::BeginAppEnrollmentWithExtension",
          [](NmBeginAppEnrollmentWithExtension& r, std::size_t i, const Value& f) {
            return set(i == 0 ? r.enrollment_uuid : r.account_uuid, kit::read_string(f));
          });
    case 18:
      return variant_record<NmCheckExtensionFirstSsoFlow>(
          out, index, c, kAccountUuidKey, "struct variant NmNotification::CheckExtensionFirstSsoFlow",
          [](NmCheckExtensionFirstSsoFlow& r, std::size_t, const Value& f) {
            return set(r.account_uuid, kit::read_string(f));
          });
    case 19:
      return variant_record<NmMacNativeAutofillStatusChanged>(
          out, index, c, kEnabledStatusKey, "struct variant NmNotification::MacNativeAutofillStatusChanged",
          [](NmMacNativeAutofillStatusChanged& r, std::size_t, const Value& f) {
            return set(r.enabled_status, kit::read_bool(f));
          });
    default:
      return variant_record<NmSecurityReviewEligibility>(
          out, index, c, kEligibleKey, "struct variant NmNotification::SecurityReviewEligibility",
          [](NmSecurityReviewEligibility& r, std::size_t, const Value& f) {
            return set(r.eligible, kit::read_bool(f));
          });
  }
}

}  // namespace

R<NmNotification> read_notification(const Value& v, ReadForm form) {
  NmNotification out;
  auto st = kit::read_tagged(v, form, {names::kNotification, "adjacently tagged enum NmNotification"},
                             [&](std::size_t index, const Value* content, ReadForm f) {
                               return read_content(out, index, content, f);
                             });
  if (!st) return kit::fail<NmNotification>(std::move(st).error());
  return out;
}

}  // namespace qv::nm
