// File: qv/k7_routes/share.h
//
// The account server's item-share records: the share policy of an item
// (the preflight answer) with its file section, the recipient validation
// answer, the body of a share creation with its answer, and the link made
// from that answer and the share's secret.
//
//   auto policy = qv::json::from_json<qv::k7_routes::ShareItemPreflight>(body);
//   std::string body = qv::k7_routes::write_create_item_share_request(req);
//   std::string link = qv::k7_routes::share_link(answer.url, keys.secret_text());
//
// The type lists read one-letter codes ("A", "P"; "E", "D"), any other code
// as kUnknown. Recipients are sdk::Recipient: {"type":"E","email":..},
// {"type":"D","domain":..} or {"type":"Unknown"}.
#pragma once

#include "qv/crypto/jweb.h"
#include "qv/crypto/purpose_keys.h"
#include "qv/json/describe.h"
#include "qv/sdk/server_values.h"
#include "qv/shared_string.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::k7_routes {

// The preflight answer; the record is the SDK core's, read here.
using Files = sdk::ShareItemPreflightFiles;
using ShareItemPreflight = sdk::ShareItemPreflight;

struct ValidateRecipientsResponse {
  std::vector<sdk::Recipient> rejected_recipients;
};

// The kind of a share: for the listed recipients, for anyone with the link,
// or the unknown kind that no share is created with.
struct ItemShareType {
  enum class Kind : uint8_t { kAuthenticated, kPublic, kUnknown };
  Kind kind = Kind::kPublic;
  std::vector<sdk::Recipient> recipients;  // kAuthenticated only
};

struct CreateItemShareRequest {
  SharedString uuid;
  std::string token;
  SharedString vault_uuid;
  SharedString item_uuid;
  uint64_t item_version = 0;
  crypto::JweB enc_overview;
  crypto::JweB enc_details;
  crypto::JweB enc_share_secret;
  std::optional<std::vector<SharedString>> file_references;  // null when files are not allowed
  ItemShareType type;
  uint32_t expiry = 0;                // seconds
  std::optional<uint32_t> max_views;  // left out when none
};

struct CreateResponse {
  std::string url;
};

// The compact JSON body: uuid, token, vaultUuid, itemUuid, itemVersion,
// encOverview, encDetails, encShareSecret, fileReferences (null or
// [{"fileUuid":..}]), type ("A" then recipients, "P" or "Unknown"), expiry,
// maxViews (only when present).
std::string write_create_item_share_request(const CreateItemShareRequest& req);

// {"recipients":[...]}, the body of the recipient validation.
std::string write_validate_recipients_request(const std::vector<sdk::Recipient>& recipients);

// The server's address, "#", and the secret's text form (base64url, no
// padding, crypto::ItemShareKeys::secret_text); nothing is added or escaped.
std::string share_link(std::string_view url, std::string_view secret_text);

}  // namespace qv::k7_routes

QV_JSON_DECLARE(qv::json::Record, qv::k7_routes::Files);
QV_JSON_DECLARE(qv::json::Record, qv::k7_routes::ShareItemPreflight);
QV_JSON_DECLARE(qv::json::Record, qv::k7_routes::ValidateRecipientsResponse);
QV_JSON_DECLARE(qv::json::Record, qv::k7_routes::CreateResponse);
