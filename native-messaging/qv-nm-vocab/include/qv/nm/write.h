// File: qv/nm/write.h
//
// Writers of the vocabulary: compact JSON, members in the record's declared order,
// texts escaped by the JSON writer (quote, backslash and bytes below 0x20 only),
// integers in plain decimal. Records never pass through a document tree.
//
//   qv::json::Writer w(out);
//   w.begin_object();
//   w.key("callbackId"); w.u64(7);
//   qv::nm::write_invocation_field(w, request.invocation);   // "invocation":{...}
//   w.end_object();
//
//   std::string body = qv::nm::write_nmh_request(request);   // the forwarded request
//   auto answer = qv::nm::write_nmh_response(response);      // towards the browser
#pragma once

#include <string>

#include "qv/json/error.h"
#include "qv/json/writer.h"
#include "qv/nm/identity.h"
#include "qv/nm/invocation.h"
#include "qv/nm/notification.h"
#include "qv/nm/page.h"
#include "qv/nm/request.h"
#include "qv/nm/response.h"

namespace qv::nm {

void write_item_specifier_json(json::Writer& w, const ItemSpecifier& v);
void write_device_info(json::Writer& w, const K7DeviceInfo& v);
void write_frame_origin(json::Writer& w, const FrameOrigin& v);
void write_field(json::Writer& w, const Field& v);
void write_form(json::Writer& w, const Form& v);
void write_frame(json::Writer& w, const Frame& v);
void write_vault_specifier(json::Writer& w, const VaultSpecifier& v);
void write_invocation(json::Writer& w, const NmInvocation& v);
void write_notification(json::Writer& w, const NmNotification& v);
void write_response(json::Writer& w, const NmResponse& v);

// The member "invocation" / "content" of the object being written.
void write_invocation_field(json::Writer& w, const NmInvocation& v);
void write_notification_content_field(json::Writer& w, const NmNotification& v);

// The whole forwarded request (the body of one frame towards the application).
// `reserve` is the room the text gets up front: a relay gives the size of the
// frame it forwards, so that a large text is not copied again as it grows.
std::string write_nmh_request(const NmhRequest& v, std::size_t reserve = 256);
// One answer envelope towards the browser, `reserve` as above; fails only for a
// timestamp whose year is above 9999.
json::Result<std::string> write_nmh_response(const NmhResponse& v, std::size_t reserve = 0);
// The same texts appended to `out`, which may already hold text of its own
// (the room of a frame header: qv::ipc::frame_with_room); a failed answer
// leaves `out` as it was.
void append_nmh_request(std::string& out, const NmhRequest& v);
json::Status append_nmh_response(std::string& out, const NmhResponse& v);
// RFC 3339: date "T" time, a fraction only when not zero, "Z" or the offset.
std::string format_timestamp(const Timestamp& t);

}  // namespace qv::nm
