// File: qv/nm/read.h
//
// Readers of the vocabulary's records from a buffered value (qv/json/value.h).
// Every reader accepts an object or the array form where the record has one,
// skips keys it does not know without looking at their values, and fails with
// the first error; nothing is returned in part.
//
//   qv::json::Reader r(R"({"accountUuid":"a","vaultUuid":"v","itemUuid":"i"})");
//   auto v = r.read_document();
//   auto item = qv::nm::read_item_specifier(*v);   // json::Result<ItemSpecifier>
//
// `ReadForm`: frames are read in place. The consuming form, used for content that
// was set aside because its "content" key came before its "type" key, differs in
// one point only: a variant name given as a single-member object may hold an empty
// object as well as null.
#pragma once

#include <string_view>

#include "qv/json/error.h"
#include "qv/json/value.h"
#include "qv/nm/identity.h"
#include "qv/nm/invocation.h"
#include "qv/nm/notification.h"
#include "qv/nm/page.h"
#include "qv/nm/request.h"
#include "qv/nm/response.h"

namespace qv::nm {

enum class ReadForm { kInPlace, kConsuming };

json::Result<ItemSpecifier> read_item_specifier(const json::Value& v,
                                                ReadForm form = ReadForm::kInPlace);
json::Result<K7DeviceInfo> read_device_info(const json::Value& v,
                                            ReadForm form = ReadForm::kInPlace);
json::Result<FrameOrigin> read_frame_origin(const json::Value& v,
                                            ReadForm form = ReadForm::kInPlace);
json::Result<LockState> read_lock_state(const json::Value& v, ReadForm form = ReadForm::kInPlace);
json::Result<BrowserSupportResponse> read_browser_support_response(
    const json::Value& v, ReadForm form = ReadForm::kInPlace);

json::Result<Field> read_field(const json::Value& v, ReadForm form = ReadForm::kInPlace);
json::Result<Form> read_form(const json::Value& v, ReadForm form = ReadForm::kInPlace);
json::Result<Frame> read_frame(const json::Value& v, ReadForm form = ReadForm::kInPlace);
json::Result<VaultSpecifier> read_vault_specifier(const json::Value& v,
                                                  ReadForm form = ReadForm::kInPlace);
json::Result<CollectedPageDetails> read_collected_page_details(const json::Value& v,
                                                               ReadForm form = ReadForm::kInPlace);

json::Result<NmInvocation> read_invocation(const json::Value& v,
                                           ReadForm form = ReadForm::kInPlace);
json::Result<NmNotification> read_notification(const json::Value& v,
                                               ReadForm form = ReadForm::kInPlace);
json::Result<NmResponse> read_response(const json::Value& v, ReadForm form = ReadForm::kInPlace);
json::Result<NmBrowserState> read_browser_state(const json::Value& v,
                                                ReadForm form = ReadForm::kInPlace);
json::Result<Timestamp> read_timestamp(std::string_view text);

// The envelopes. `body` is the text `root` was parsed from; payloads kept as raw
// JSON are cut out of it byte for byte.
json::Result<NmhRequest> read_nmh_request(const json::Value& root, std::string_view body);
json::Result<NmhResponse> read_nmh_response(const json::Value& root, std::string_view body);

}  // namespace qv::nm
