// File: qv/k7_routes/routes.h
//
// The account server's data routes: each has a builder that makes its
// K7Request (method, path, query, body) and a route function that sends it
// through an AuthenticatedSender and reads the answer into its record.
//
//   qv::k7_routes::VaultAttribute attrs[] = {VaultAttribute::kAccessors,
//                                            VaultAttribute::kCombinedAccess};
//   auto req = qv::k7_routes::vault_access_request(vault_id, attrs);
//   // GET api/v3/vault/<vault_id>?attrs=accessors,combined-access
//   auto vault = qv::k7_routes::k7_get_vault_access(sender, vault_id, attrs);
//
// Identifiers go into the path as segments that the URL builder
// (http_fetcher::build_request_url) percent-encodes; the group route also refuses an id that is not
// an object id (26 lower-case letters or digits). A sender error comes back unchanged; an answer
// that does not read is K7ClientError Message "when deserializing HTTP responses into the
// corresponding types in authenticated requests: "
// + the reader's message. Each route sends exactly one request.
#pragma once

#include "qv/k7/k7_error.h"
#include "qv/result.h"
#include "qv/sdk/server_values.h"
#include "qv/shared_string.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qv/k7_routes/account.h"
#include "qv/k7_routes/sender.h"
#include "qv/k7_routes/group.h"
#include "qv/k7_routes/share.h"
#include "qv/k7_routes/vault.h"

namespace qv::k7_routes {

// ---- request builders ----

// GET api/v3/account?attrs=me
K7Request account_attributes_request();
// GET api/v1/vault/{vault}/item/{item}
K7Request vault_item_details_request(std::string_view vault_id, std::string_view item_id);
// GET api/v1/vault/{vault}/items/overviews
K7Request vault_items_overviews_request(std::string_view vault_id);
// GET api/v3/vault/{vault}, attrs = the texts joined with "," (no query when empty)
K7Request vault_access_request(std::string_view vault_id, std::span<const VaultAttribute> attrs);
// GET api/v2/group/{group}, attrs as above; an id that is not an object id
// fails with Message "the provided ID is not in a valid format".
Result<K7Request, K7ClientError> group_request(std::string_view group_id,
                                               std::span<const GroupAttribute> attrs);
// GET api/v1/group/pubkeys?uuids=<ids joined with ",">, sent also when empty
K7Request group_public_keys_request(std::span<const SharedString> group_ids);
// PATCH api/v2/vault/{vault}/vaultaccess with {"vaultaccess":[records]}
K7Request grant_vault_access_request(std::string_view vault_id,
                                     std::span<const VaultAccessRecord> records);
// GET api/v4/itemshare/preflight/{vault}/{item}
K7Request share_preflight_request(std::string_view vault_id, std::string_view item_id);
// POST api/v4/itemshare/validate-recipients with {"recipients":[...]}
K7Request validate_recipients_request(const std::vector<sdk::Recipient>& recipients);
// POST api/v4/itemshare with the share's body
K7Request create_item_share_request(const CreateItemShareRequest& share);

// The body of the grant: {"vaultaccess":[...]}, each record's keys in
// declaration order, encryptedBy as its text.
std::string write_vault_access_body(std::span<const VaultAccessRecord> records);

// ---- answers ----

// {"success": true} (or [true]) gives success; false gives Message
// "unexpected success response from server".
Status<K7ClientError> expect_success(const Bytes& body);

// The overviews answer; a listing whose batchComplete is false is logged as
// a warning (it is still returned whole: no further page is asked for).
Result<VaultItemsOverviewsResponse, K7ClientError> read_vault_items_overviews(const Bytes& body);

// ---- routes ----

// Sends the request; the answer must be {"success": true} (expect_success).
Status<K7ClientError> k7_send_expect_success(AuthenticatedSender& sender, K7Request request);

Result<AccountAttributesResponse, K7ClientError> k7_get_account_attributes(
    AuthenticatedSender& sender);
Result<VaultItemDetailsResponse, K7ClientError> k7_get_vault_item_details(
    AuthenticatedSender& sender, std::string_view vault_id, std::string_view item_id);
Result<VaultItemsOverviewsResponse, K7ClientError> k7_get_vault_items_overviews(
    AuthenticatedSender& sender, std::string_view vault_id);
Result<VaultMetadataResponse, K7ClientError> k7_get_vault_access(
    AuthenticatedSender& sender, std::string_view vault_id, std::span<const VaultAttribute> attrs);
Result<GroupRecord, K7ClientError> k7_get_group(AuthenticatedSender& sender,
                                                std::string_view group_id,
                                                std::span<const GroupAttribute> attrs);
Result<std::vector<GroupPubKey>, K7ClientError> k7_get_group_public_keys(
    AuthenticatedSender& sender, std::span<const SharedString> group_ids);
Status<K7ClientError> k7_grant_vault_access(AuthenticatedSender& sender, std::string_view vault_id,
                                            std::span<const VaultAccessRecord> records);
Result<ShareItemPreflight, K7ClientError> k7_get_share_preflight(AuthenticatedSender& sender,
                                                                 std::string_view vault_id,
                                                                 std::string_view item_id);
Result<ValidateRecipientsResponse, K7ClientError> k7_validate_recipients(
    AuthenticatedSender& sender, const std::vector<sdk::Recipient>& recipients);
Result<CreateResponse, K7ClientError> k7_create_item_share(AuthenticatedSender& sender,
                                                           const CreateItemShareRequest& share);

}  // namespace qv::k7_routes
