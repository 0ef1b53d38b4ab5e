// The readers of qv/nm/read.h: the descriptions of qv/nm/json.h under their
// own names.
#include "qv/nm/read.h"

#include "qv/nm/json.h"
#include "qv/nm/page.h"

namespace qv::nm {

namespace {

template <class T>
json::Result<T> read_as(const json::Value& v, ReadForm form) {
  PackedBytes::Shared shared;  // the page records read share a few blocks
  if (form == ReadForm::kInPlace) return json::from_value<T>(v);
  // The consuming rules move out of the tree; the caller's stays as it is.
  return json::from_value<T>(json::Value(v));
}

}  // namespace

#define QV_NM_READER_(FN, T) \
  json::Result<T> FN(const json::Value& v, ReadForm form) { return read_as<T>(v, form); }
QV_NM_READER_(read_item_specifier, ItemSpecifier)
QV_NM_READER_(read_device_info, K7DeviceInfo)
QV_NM_READER_(read_frame_origin, FrameOrigin)
QV_NM_READER_(read_lock_state, LockState)
QV_NM_READER_(read_browser_support_response, BrowserSupportResponse)
QV_NM_READER_(read_field, Field)
QV_NM_READER_(read_form, Form)
QV_NM_READER_(read_frame, Frame)
QV_NM_READER_(read_vault_specifier, VaultSpecifier)
QV_NM_READER_(read_collected_page_details, CollectedPageDetails)
QV_NM_READER_(read_invocation, NmInvocation)
QV_NM_READER_(read_notification, NmNotification)
QV_NM_READER_(read_response, NmResponse)
QV_NM_READER_(read_browser_state, NmBrowserState)
#undef QV_NM_READER_

// Raw payloads are cut from the source spans the tree keeps; `body` is the
// text the tree points into.
json::Result<NmhRequest> read_nmh_request(const json::Value& root, std::string_view) {
  PackedBytes::Shared shared;
  return json::from_value<NmhRequest>(root);
}
json::Result<NmhResponse> read_nmh_response(const json::Value& root, std::string_view) {
  return json::from_value<NmhResponse>(root);
}

}  // namespace qv::nm
