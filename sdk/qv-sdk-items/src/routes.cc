#include "qv/k7_routes/routes.h"

#include "qv/item_conversion/field_rules.h"
#include "qv/log/log.h"

namespace qv::k7_routes {

namespace {

template <class A>
std::string join_attributes(std::span<const A> attrs) {
  std::string joined;
  for (size_t i = 0; i < attrs.size(); ++i) {
    if (i) joined += ',';
    joined += sdk::to_text(attrs[i]);
  }
  return joined;
}

template <class A>
K7Request with_attributes(K7Request req, std::span<const A> attrs) {
  std::string joined = join_attributes(attrs);
  if (joined.empty()) return req;
  return std::move(req).with_query({{"attrs", std::move(joined)}});
}

struct SuccessResponse {
  bool success = false;
};

template <class T>
Result<T, K7ClientError> send_and_decode(AuthenticatedSender& sender, K7Request req) {
  QV_ASSIGN_OR_RETURN(Bytes body, sender.send(std::move(req)));
  return decode_answer<T>(body);
}

}  // namespace

}  // namespace qv::k7_routes

QV_JSON_DECLARE(qv::json::Record, qv::k7_routes::SuccessResponse);
QV_JSON_DEFINE(qv::k7_routes::SuccessResponse) {
  return qv::json::Record<qv::k7_routes::SuccessResponse>("SuccessResponse")
      .field("success", &qv::k7_routes::SuccessResponse::success);
}

namespace qv::k7_routes {

K7Request account_attributes_request() {
  return K7Request("GET", {"api", "v3", "account"}).with_query({{"attrs", "me"}});
}

K7Request vault_item_details_request(std::string_view vault_id, std::string_view item_id) {
  return K7Request("GET",
                   {"api", "v1", "vault", std::string(vault_id), "item", std::string(item_id)});
}

K7Request vault_items_overviews_request(std::string_view vault_id) {
  return K7Request("GET", {"api", "v1", "vault", std::string(vault_id), "items", "overviews"});
}

K7Request vault_access_request(std::string_view vault_id, std::span<const VaultAttribute> attrs) {
  return with_attributes(K7Request("GET", {"api", "v3", "vault", std::string(vault_id)}), attrs);
}

Result<K7Request, K7ClientError> group_request(std::string_view group_id,
                                               std::span<const GroupAttribute> attrs) {
  if (!item_conversion::is_valid_object_id(group_id)) {
    return Err(K7ClientError::message("the provided ID is not in a valid format"));
  }
  return with_attributes(K7Request("GET", {"api", "v2", "group", std::string(group_id)}), attrs);
}

K7Request group_public_keys_request(std::span<const SharedString> group_ids) {
  std::string joined;
  for (size_t i = 0; i < group_ids.size(); ++i) {
    if (i) joined += ',';
    joined += group_ids[i].view();
  }
  return K7Request("GET", {"api", "v1", "group", "pubkeys"})
      .with_query({{"uuids", std::move(joined)}});
}

std::string write_vault_access_body(std::span<const VaultAccessRecord> records) {
  std::string out;
  out.reserve(128);
  json::Writer w(out);
  w.begin_object();
  w.key("vaultaccess");
  w.begin_array();
  for (const VaultAccessRecord& r : records) json::write_json(w, r);
  w.end_array();
  w.end_object();
  return out;
}

K7Request grant_vault_access_request(std::string_view vault_id,
                                     std::span<const VaultAccessRecord> records) {
  return K7Request("PATCH", {"api", "v2", "vault", std::string(vault_id), "vaultaccess"})
      .with_body(k7::bytes_of(write_vault_access_body(records)));
}

K7Request share_preflight_request(std::string_view vault_id, std::string_view item_id) {
  return K7Request(
      "GET", {"api", "v4", "itemshare", "preflight", std::string(vault_id), std::string(item_id)});
}

K7Request validate_recipients_request(const std::vector<sdk::Recipient>& recipients) {
  return K7Request("POST", {"api", "v4", "itemshare", "validate-recipients"})
      .with_body(k7::bytes_of(write_validate_recipients_request(recipients)));
}

K7Request create_item_share_request(const CreateItemShareRequest& share) {
  return K7Request("POST", {"api", "v4", "itemshare"})
      .with_body(k7::bytes_of(write_create_item_share_request(share)));
}

Status<K7ClientError> expect_success(const Bytes& body) {
  QV_ASSIGN_OR_RETURN(SuccessResponse r, decode_answer<SuccessResponse>(body));
  if (!r.success) return Err(K7ClientError::message("unexpected success response from server"));
  return {};
}

Result<VaultItemsOverviewsResponse, K7ClientError> read_vault_items_overviews(const Bytes& body) {
  QV_ASSIGN_OR_RETURN(auto answer, decode_answer<VaultItemsOverviewsResponse>(body));
  if (!answer.batch_complete) {
    // No paging protocol is known: the caller gets this batch only.
    QV_LOG_WARN("item overviews listing is incomplete (batchComplete false); {} items received",
                answer.items ? answer.items->size() : 0);
  }
  return answer;
}

Result<AccountAttributesResponse, K7ClientError> k7_get_account_attributes(
    AuthenticatedSender& sender) {
  return send_and_decode<AccountAttributesResponse>(sender, account_attributes_request());
}

Result<VaultItemDetailsResponse, K7ClientError> k7_get_vault_item_details(
    AuthenticatedSender& sender, std::string_view vault_id, std::string_view item_id) {
  return send_and_decode<VaultItemDetailsResponse>(sender,
                                                   vault_item_details_request(vault_id, item_id));
}

Result<VaultItemsOverviewsResponse, K7ClientError> k7_get_vault_items_overviews(
    AuthenticatedSender& sender, std::string_view vault_id) {
  QV_ASSIGN_OR_RETURN(Bytes body, sender.send(vault_items_overviews_request(vault_id)));
  return read_vault_items_overviews(body);
}

Result<VaultMetadataResponse, K7ClientError> k7_get_vault_access(
    AuthenticatedSender& sender, std::string_view vault_id, std::span<const VaultAttribute> attrs) {
  return send_and_decode<VaultMetadataResponse>(sender, vault_access_request(vault_id, attrs));
}

Result<GroupRecord, K7ClientError> k7_get_group(AuthenticatedSender& sender,
                                                std::string_view group_id,
                                                std::span<const GroupAttribute> attrs) {
  QV_ASSIGN_OR_RETURN(K7Request req, group_request(group_id, attrs));
  return send_and_decode<GroupRecord>(sender, std::move(req));
}

Result<std::vector<GroupPubKey>, K7ClientError> k7_get_group_public_keys(
    AuthenticatedSender& sender, std::span<const SharedString> group_ids) {
  return send_and_decode<std::vector<GroupPubKey>>(sender, group_public_keys_request(group_ids));
}

Status<K7ClientError> k7_send_expect_success(AuthenticatedSender& sender, K7Request request) {
  QV_ASSIGN_OR_RETURN(Bytes body, sender.send(std::move(request)));
  return expect_success(body);
}

Status<K7ClientError> k7_grant_vault_access(AuthenticatedSender& sender, std::string_view vault_id,
                                            std::span<const VaultAccessRecord> records) {
  return k7_send_expect_success(sender, grant_vault_access_request(vault_id, records));
}

Result<ShareItemPreflight, K7ClientError> k7_get_share_preflight(AuthenticatedSender& sender,
                                                                 std::string_view vault_id,
                                                                 std::string_view item_id) {
  return send_and_decode<ShareItemPreflight>(sender, share_preflight_request(vault_id, item_id));
}

Result<ValidateRecipientsResponse, K7ClientError> k7_validate_recipients(
    AuthenticatedSender& sender, const std::vector<sdk::Recipient>& recipients) {
  return send_and_decode<ValidateRecipientsResponse>(sender,
                                                     validate_recipients_request(recipients));
}

Result<CreateResponse, K7ClientError> k7_create_item_share(AuthenticatedSender& sender,
                                                           const CreateItemShareRequest& share) {
  return send_and_decode<CreateResponse>(sender, create_item_share_request(share));
}

}  // namespace qv::k7_routes
