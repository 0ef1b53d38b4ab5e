/*
 * Holds the JSON side of sharing: hand-written writers for the requests that go out, and field
 * tables that tie the server's key names to the members of the records that come back. Both
 * request writers share write_recipients, so the recipient list has the same form in each.
 * share_link joins the answer's url to the share secret.
 */
#include "qv/k7_routes/share.h"

namespace qv::k7_routes {

namespace {

void write_recipients(json::Writer& w, const std::vector<sdk::Recipient>& recipients) {
  w.key("recipients");
  json::write_json(w, recipients);
}

}  // namespace

// Absent values are written in two ways: fileReferences is always present and becomes null when
// unset, while maxViews is left out altogether. An empty file list is written as [], which keeps
// it distinct from null.
std::string write_create_item_share_request(const CreateItemShareRequest& req) {
  std::string out;
  out.reserve(128);
  json::Writer w(out);
  w.begin_object();
  w.key("uuid");
  w.string(req.uuid.view());
  w.key("token");
  w.string(req.token);
  w.key("vaultUuid");
  w.string(req.vault_uuid.view());
  w.key("itemUuid");
  w.string(req.item_uuid.view());
  w.key("itemVersion");
  w.u64(req.item_version);
  w.key("encOverview");
  json::write_json(w, req.enc_overview);
  w.key("encDetails");
  json::write_json(w, req.enc_details);
  w.key("encShareSecret");
  json::write_json(w, req.enc_share_secret);
  w.key("fileReferences");
  if (req.file_references) {
    w.begin_array();
    for (const SharedString& id : *req.file_references) {
      w.begin_object();
      w.key("fileUuid");
      w.string(id.view());
      w.end_object();
    }
    w.end_array();
  } else {
    w.null();
  }
  w.key("type");
  switch (req.type.kind) {
    case ItemShareType::Kind::kAuthenticated:
      w.string("A");
      // Recipients go out for this kind only; for a public share the list is dropped even if it is
      // filled.
      write_recipients(w, req.type.recipients);
      break;
    case ItemShareType::Kind::kPublic:
      w.string("P");
      break;
    // item_api_create_item_share refuses this kind before it builds a request; the case keeps the
    // switch complete and the JSON well formed.
    case ItemShareType::Kind::kUnknown:
      w.string("Unknown");
      break;
  }
  w.key("expiry");
  w.u64(req.expiry);
  if (req.max_views) {
    w.key("maxViews");
    w.u64(*req.max_views);
  }
  w.end_object();
  return out;
}

std::string write_validate_recipients_request(const std::vector<sdk::Recipient>& recipients) {
  std::string out;
  out.reserve(128);
  json::Writer w(out);
  w.begin_object();
  write_recipients(w, recipients);
  w.end_object();
  return out;
}

// The secret follows '#', so it is a URL fragment, which browsers do not send to the server when
// they open the link. A url of "u" and a secret of "s" give "u#s"; the extra 1 in the reservation
// is for the '#'.
std::string share_link(std::string_view url, std::string_view secret_text) {
  std::string link;
  link.reserve(url.size() + 1 + secret_text.size());
  link.append(url);
  link += '#';
  link += secret_text;
  return link;
}

}  // namespace qv::k7_routes

using namespace qv::k7_routes;
using qv::json::Record;

QV_JSON_DEFINE(Files) {
  return Record<Files>("Files")
      .field("allowed", &Files::allowed)
      .field("maxSize", &Files::max_size)
      .field("allowedTypes", &Files::allowed_types)
      .field("allowedRecipientTypes", &Files::allowed_recipient_types)
      .field("maxExpiry", &Files::max_expiry)
      .field("defaultExpiry", &Files::default_expiry)
      .field("maxViews", &Files::max_views);
}

QV_JSON_DEFINE(ShareItemPreflight) {
  using P = ShareItemPreflight;
  return Record<P>("ShareItemPreflight")
      .field("allowedTypes", &P::allowed_types)
      .field("allowedRecipientTypes", &P::allowed_recipient_types)
      .field("maxExpiry", &P::max_expiry)
      .field("defaultExpiry", &P::default_expiry)
      .field("maxViews", &P::max_views)
      .field("files", &P::files);
}

QV_JSON_DEFINE(ValidateRecipientsResponse) {
  return Record<ValidateRecipientsResponse>("ValidateRecipientsResponse")
      .field("rejectedRecipients", &ValidateRecipientsResponse::rejected_recipients);
}

QV_JSON_DEFINE(CreateResponse) {
  return Record<CreateResponse>("CreateResponse").field("url", &CreateResponse::url);
}
