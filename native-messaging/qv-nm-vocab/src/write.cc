// The writers of qv/nm/write.h: the descriptions of qv/nm/json.h under their
// own names.
#include "qv/nm/write.h"

#include "qv/nm/json.h"

namespace qv::nm {

void write_item_specifier_json(json::Writer& w, const ItemSpecifier& v) { json::write_json(w, v); }
void write_device_info(json::Writer& w, const K7DeviceInfo& v) { json::write_json(w, v); }
void write_frame_origin(json::Writer& w, const FrameOrigin& v) { json::write_json(w, v); }
void write_field(json::Writer& w, const Field& v) { json::write_json(w, v); }
void write_form(json::Writer& w, const Form& v) { json::write_json(w, v); }
void write_frame(json::Writer& w, const Frame& v) { json::write_json(w, v); }
void write_vault_specifier(json::Writer& w, const VaultSpecifier& v) { json::write_json(w, v); }
void write_invocation(json::Writer& w, const NmInvocation& v) { json::write_json(w, v); }
void write_notification(json::Writer& w, const NmNotification& v) { json::write_json(w, v); }
void write_response(json::Writer& w, const NmResponse& v) { json::write_json(w, v); }

void write_invocation_field(json::Writer& w, const NmInvocation& v) {
  w.key("invocation");
  json::write_json(w, v);
}

void write_notification_content_field(json::Writer& w, const NmNotification& v) {
  w.key("content");
  json::write_json(w, v);
}

void append_nmh_request(std::string& out, const NmhRequest& v) {
  json::Writer w(out);
  json::write_json(w, v);
}

std::string write_nmh_request(const NmhRequest& v, std::size_t reserve) {
  std::string out;
  out.reserve(reserve);
  append_nmh_request(out, v);
  return out;
}

json::Status append_nmh_response(std::string& out, const NmhResponse& v) {
  // RFC 3339 has four year digits.
  if (const auto* modern = std::get_if<NmhNotificationModern>(&v);
      modern && modern->timestamp && modern->timestamp->year > 9999)
    return Err(json::Error::data("timestamp year above 9999"));
  json::Writer w(out);
  json::write_json(w, v);
  return {};
}

json::Result<std::string> write_nmh_response(const NmhResponse& v, std::size_t reserve) {
  std::string out;
  out.reserve(reserve);
  QV_TRY(append_nmh_response(out, v));
  return out;
}

}  // namespace qv::nm
