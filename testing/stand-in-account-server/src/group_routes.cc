/*
 * Answers the group and vault-access routes of an AccountServer and records what clients send, so
 * that a test can inspect it. The route handlers and the accessors share one State behind a mutex:
 * tests put groups and private keys in, requests append to the logs, and the accessors return
 * copies. Granted records are stored unchecked as they arrive; only grants() opens their wrapped
 * vault keys. A group's private key can therefore be set after the grant came in, as long as it is
 * there before grants() is called.
 */
#include "qv/stand_in_account/group_routes.h"

#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "route_query.h"
#include "server_crypto.h"

namespace qv::stand_in_account {

// The mutex guards all the members. It is mutable so that it can also be locked through a const
// State.
struct GroupRoutes::State {
  mutable std::mutex mu;
  std::map<std::string, std::string, std::less<>> groups;
  std::map<std::string, std::string, std::less<>> private_keys;
  std::vector<std::pair<std::string, std::string>> granted;  // vault, record
  std::vector<std::string> key_queries;
  std::vector<std::string> updates;
  std::vector<std::string> revocations;
  std::vector<std::string> queries;
};

namespace {

using nlohmann::json;

constexpr std::string_view kSuccess = R"({"success":true})";

}  // namespace

GroupRoutes::GroupRoutes(AccountServer& server) : state_(std::make_shared<State>()) {
  // Each handler captures its own shared pointer, not this object, so the state stays alive for
  // handlers that outlast the GroupRoutes.
  std::shared_ptr<State> s = state_;
  server.add_route("GET", {"api", "v2", "group", "*"}, [s](const RouteRequest& req) {
    std::lock_guard lock(s->mu);
    // Logged before the lookup, so queries for unknown groups that end in 404 are recorded too.
    s->queries.push_back(req.query);
    auto it = s->groups.find(req.segments.at(3));
    if (it == s->groups.end()) return RouteAnswer{404, R"({"reason":"not found"})"};
    return RouteAnswer{200, it->second};
  });
  server.add_route("GET", {"api", "v1", "group", "pubkeys"}, [s](const RouteRequest& req) {
    std::lock_guard lock(s->mu);
    s->key_queries.push_back(req.query);
    json out = json::array();
    for (const std::string& id : query_list(req.query, "uuids")) {
      auto it = s->groups.find(id);
      // An unknown id is left out of the answer and does not fail the request; asking for one
      // known and one unknown group gives an array of one.
      if (it == s->groups.end()) continue;
      json record = json::parse(it->second, nullptr, false);
      // A record that does not parse or has no pubKey still gets an entry, with a null key.
      json key = record.is_object() && record.contains("pubKey") ? record["pubKey"] : json();
      out.push_back(json{{"uuid", id}, {"pubKey", key}});
    }
    return RouteAnswer{200, out.dump()};
  });
  server.add_route(
      "PATCH", {"api", "v2", "vault", "*", "vaultaccess"}, [s](const RouteRequest& req) {
        // Parsing without exceptions yields a discarded value on bad input, which is not an object
        // and so ends in the 400 below. Nothing is recorded in that case.
        json body = json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.contains("vaultaccess") || !body["vaultaccess"].is_array())
          return RouteAnswer{400, R"({"reason":"bad request"})"};
        std::lock_guard lock(s->mu);
        for (const json& record : body["vaultaccess"])
          s->granted.emplace_back(req.segments.at(3), record.dump());
        return RouteAnswer{200, std::string(kSuccess)};
      });
  server.add_route("PATCH", {"api", "v2", "acl", "groups"}, [s](const RouteRequest& req) {
    std::lock_guard lock(s->mu);
    s->updates.push_back(req.body);
    return RouteAnswer{200, std::string(kSuccess)};
  });
  server.add_route("DELETE", {"api", "v1", "vault", "*", "group", "*"},
                   [s](const RouteRequest& req) {
                     std::lock_guard lock(s->mu);
                     s->revocations.push_back(req.segments.at(3) + "/" + req.segments.at(5));
                     return RouteAnswer{200, std::string(kSuccess)};
                   });
}

GroupRoutes::~GroupRoutes() = default;

void GroupRoutes::put_group(std::string_view group_id, std::string record_json) {
  std::lock_guard lock(state_->mu);
  state_->groups.insert_or_assign(std::string(group_id), std::move(record_json));
}

void GroupRoutes::set_private_key(std::string_view group_id, std::string private_jwk_json) {
  std::lock_guard lock(state_->mu);
  state_->private_keys.insert_or_assign(std::string(group_id), std::move(private_jwk_json));
}

// Rebuilds the result from the stored text on each call, in order of arrival and with repeated
// grants kept. A grant whose key cannot be opened is still listed, with the reason in its error.
std::vector<GroupRoutes::Grant> GroupRoutes::grants() const {
  std::lock_guard lock(state_->mu);
  std::vector<Grant> out;
  for (const auto& [vault, text] : state_->granted) {
    Grant g{vault, text, {}, 0, {}, {}};
    json record = json::parse(text, nullptr, false);
    g.group = record.value("accessorUuid", std::string());
    // An acl that is absent, negative or not an integer leaves the value at 0.
    if (record.contains("acl") && record["acl"].is_number_unsigned())
      g.acl = record["acl"].get<std::uint64_t>();
    auto key = state_->private_keys.find(g.group);
    if (key == state_->private_keys.end()) {
      g.error = "no private key for the group";
    } else {
      json jwk = json::parse(key->second, nullptr, false);
      const std::string kid = jwk.is_object() ? jwk.value("kid", std::string()) : std::string();
      // Compared before decrypting, so that a grant made for another key is reported as such and
      // not as a failed decryption.
      if (record.value("encryptedBy", std::string()) != kid) {
        g.error = "encryptedBy is not the group key's kid";
      } else {
        // A missing encVaultKey is passed as empty text, which does not parse as an object and
        // comes back as an error.
        server_crypto::JwebOpen opened = server_crypto::open_rsa_jweb(
            key->second, kid, record.contains("encVaultKey") ? record["encVaultKey"].dump() : "");
        if (opened.error.empty())
          g.vault_key_jwk = server_crypto::text_of(opened.plain);
        else
          g.error = opened.error;
      }
    }
    out.push_back(std::move(g));
  }
  return out;
}

std::vector<std::string> GroupRoutes::key_queries() const {
  std::lock_guard lock(state_->mu);
  return state_->key_queries;
}

std::vector<std::string> GroupRoutes::permission_updates() const {
  std::lock_guard lock(state_->mu);
  return state_->updates;
}

std::vector<std::string> GroupRoutes::revocations() const {
  std::lock_guard lock(state_->mu);
  return state_->revocations;
}

std::vector<std::string> GroupRoutes::group_queries() const {
  std::lock_guard lock(state_->mu);
  return state_->queries;
}

}  // namespace qv::stand_in_account
