/*
 * Serves the item-share routes of an AccountServer and lets a test open a created share from its
 * link. Creating a share stores the request body as sent; open() later takes the secret from the
 * link's fragment, derives the share's uuid, token and key from it, finds the stored body and
 * decrypts it. The handlers and the accessors work on one shared State. The server side never
 * derives anything from the secret while handling a request.
 */
#include "qv/stand_in_account/item_shares.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "server_crypto.h"

namespace qv::stand_in_account {

using nlohmann::json;
using namespace server_crypto;

// The mutex guards only bodies. The other three members are filled before the routes are added and
// not changed afterwards, so handlers read them without locking.
struct ItemShares::State {
  std::string base_url;
  std::string policy_json;
  std::vector<std::string> rejected_domains;
  mutable std::mutex mu;
  std::vector<std::string> bodies;
};

namespace {

RouteAnswer bad_request() { return {400, R"({"reason":"bad request"})"}; }

bool ends_with_domain(std::string_view text, std::string_view domain) {
  if (text.size() < domain.size()) return false;
  if (text.substr(text.size() - domain.size()) != domain) return false;
  return text.size() == domain.size() || text[text.size() - domain.size() - 1] == '@' ||
         text[text.size() - domain.size() - 1] == '.';
}

// RFC 4648 base32 without padding, lower case.
std::string base32_lower(const Bytes& data) {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz234567";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (std::uint8_t b : data) {
    // Old bits may run off the top of the buffer; that is harmless because only the lowest pending
    // bits are read.
    buffer = (buffer << 8) | b;
    bits += 8;
    while (bits >= 5) {
      out += kAlphabet[(buffer >> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  // Left-over bits are filled with zeros on the right: 16 bytes are 128 bits, so 25 full
  // characters and one for the last 3 bits, 26 in all.
  if (bits > 0) out += kAlphabet[(buffer << (5 - bits)) & 31];
  return out;
}

}  // namespace

ItemShares::ItemShares(AccountServer& server, std::string policy_json,
                       std::vector<std::string> rejected_domains)
    : state_(std::make_shared<State>()) {
  state_->base_url = server.base_url();
  state_->policy_json = std::move(policy_json);
  state_->rejected_domains = std::move(rejected_domains);
  std::shared_ptr<State> s = state_;
  server.add_route("GET", {"api", "v4", "itemshare", "preflight", "*", "*"},
                   [s](const RouteRequest&) {
                     return RouteAnswer{200, s->policy_json};
                   });
  server.add_route(
      "POST", {"api", "v4", "itemshare", "validate-recipients"}, [s](const RouteRequest& req) {
        json body = json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.contains("recipients") || !body["recipients"].is_array())
          return bad_request();
        json rejected = json::array();
        for (const json& r : body["recipients"]) {
          // The email counts when a recipient has both members.
          std::string text = r.value("email", r.value("domain", std::string()));
          for (const std::string& d : s->rejected_domains)
            if (ends_with_domain(text, d)) rejected.push_back(r);
        }
        return RouteAnswer{200, json{{"rejectedRecipients", rejected}}.dump()};
      });
  server.add_route("POST", {"api", "v4", "itemshare"}, [s](const RouteRequest& req) {
    json body = json::parse(req.body, nullptr, false);
    // This loop has to come first: it proves that the body is an object, which the indexing in the
    // next loop relies on. A member missing there reads as null and is refused.
    for (const char* key : {"uuid", "token", "vaultUuid", "itemUuid", "type"})
      if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return bad_request();
    for (const char* key : {"encOverview", "encDetails", "encShareSecret"})
      if (!body[key].is_object()) return bad_request();
    {
      std::lock_guard lock(s->mu);
      s->bodies.push_back(req.body);
    }
    // No slash is put before "s/", so the link depends on the base URL ending with one.
    return RouteAnswer{200,
                       json{{"url", s->base_url + "s/" + body["uuid"].get<std::string>()}}.dump()};
  });
}

ItemShares::~ItemShares() = default;

std::vector<std::string> ItemShares::created() const {
  std::lock_guard lock(state_->mu);
  return state_->bodies;
}

// Each step that fails returns no content and a text naming the step, so a test can tell a bad
// link from a bad share.
ItemShares::OpenResult ItemShares::open(std::string_view link) const {
  const size_t hash = link.find('#');
  if (hash == std::string_view::npos) return {std::nullopt, "the link has no fragment"};
  auto secret = b64url_decode(link.substr(hash + 1));
  if (!secret || secret->size() != 32)
    return {std::nullopt, "the fragment is not a 32-byte secret"};
  // The three labels make independent values from one secret. The key is not stored with the
  // share, only derived again from the link.
  const std::string uuid = base32_lower(hkdf_sha256(*secret, bytes_of("share_item_uuid"), 16));
  const std::string token = base32_lower(hkdf_sha256(*secret, bytes_of("share_item_token"), 16));
  const Bytes key = hkdf_sha256(*secret, bytes_of("share_item_encryption_key"), 32);

  std::optional<json> share;
  {
    std::lock_guard lock(state_->mu);
    for (const std::string& text : state_->bodies) {
      json body = json::parse(text, nullptr, false);
      // The search runs on after a match, so the latest of several shares with one uuid is used.
      if (body.value("uuid", std::string()) == uuid) share = std::move(body);
    }
  }
  if (!share) return {std::nullopt, "no share has the uuid " + uuid};
  if ((*share)["token"] != token) return {std::nullopt, "the share's token does not match"};
  JwebOpen overview = open_jweb(key, uuid, (*share)["encOverview"].dump());
  if (!overview.error.empty()) return {std::nullopt, "overview: " + overview.error};
  JwebOpen details = open_jweb(key, uuid, (*share)["encDetails"].dump());
  if (!details.error.empty()) return {std::nullopt, "details: " + details.error};
  return {Opened{text_of(overview.plain), text_of(details.plain)}, {}};
}

}  // namespace qv::stand_in_account
