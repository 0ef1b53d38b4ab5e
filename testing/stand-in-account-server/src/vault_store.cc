/*
 * Keeps accounts' keysets, vaults, items and files in memory and serves them over HTTP routes, so
 * a test can seed data, let a client work on it and read back the result. The constructor
 * registers the routes; their handlers and the public methods work on one shared State, guarded by
 * a single mutex. Each handler takes the lock, lets a switched failure answer first, and only then
 * looks up or changes data. Item changes arrive through the PATCH route, which assigns versions;
 * the put and set methods write straight into the same maps and skip those checks.
 */
#include "qv/stand_in_account/vault_store.h"

#include <map>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "route_query.h"
#include "server_crypto.h"

namespace qv::stand_in_account {

using nlohmann::json;
using namespace server_crypto;

// Shared between the store and the route handlers. The caller must hold mu around every use, since
// neither failure() nor find() locks. The std::less<> maps can be searched with a string_view
// without building a std::string.
struct VaultStore::State {
  mutable std::mutex mu;
  std::map<std::string, std::string, std::less<>> keysets;  // by e-mail
  struct Vault {
    std::string id;
    // Must be a JSON object: shaped() erases keys from it and the routes read contentVersion from
    // it, and both throw on other JSON types.
    json record;
    std::map<std::string, json, std::less<>> items;
  };
  std::map<std::string, std::vector<Vault>, std::less<>> vaults;  // by e-mail
  std::map<std::string, std::string, std::less<>> files;
  std::map<std::string, std::string, std::less<>> signing_keys;
  // Misbehaviour switches (fail_next, fail_item_in_next_patch).
  int fail_status = 0;
  // Requests still to be failed, counted over all of the store's routes together, not per route.
  int fail_left = 0;
  // An entry stays until a patch carries that item id, however many patches come before it.
  std::map<std::string, int, std::less<>> failing_items;
  // Keyed by the record's index in the patch array, from 0. Unlike failing_items, these last for
  // one patch only, whether or not it is long enough to reach them.
  std::map<std::size_t, int> failing_positions;

  // The switched failure for the next request, if one is due.
  std::optional<RouteAnswer> failure() {
    // Each call that returns an answer uses up one failure, so a handler must call this once per
    // request. After fail_next(503, 2), two requests get 503 and the third is served.
    if (fail_left <= 0) return std::nullopt;
    --fail_left;
    return RouteAnswer{fail_status, "{}"};
  }

  // Vaults are looked up per account, so the same vault id under two e-mails is two separate
  // vaults. The pointer goes into a vector: it holds only under the lock and until put_vault
  // appends another vault for that account.
  Vault* find(std::string_view email, std::string_view vault_id) {
    auto a = vaults.find(email);
    if (a == vaults.end()) return nullptr;
    for (Vault& v : a->second)
      if (v.id == vault_id) return &v;
    return nullptr;
  }
};

namespace {

RouteAnswer not_found() { return {404, R"({"reason":"not found"})"}; }

bool has(const std::vector<std::string>& v, std::string_view name) {
  for (const auto& x : v)
    if (x == name) return true;
  return false;
}

// The record with the parts the request did not ask for left out.
json shaped(json record, const std::vector<std::string>& attrs) {
  // Works on a by-value copy, so the stored record keeps both parts for later requests. An empty
  // attrs list drops both.
  if (!has(attrs, "combined-access")) record.erase("combinedAccess");
  if (!has(attrs, "accessors")) record.erase("access");
  return record;
}

// 26 lower-case base32 characters, as the server's ids are.
std::string new_id() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz234567";
  Bytes raw = random_bytes(26);
  std::string out;
  // The alphabet has 32 characters, so the low five bits of a byte always give a valid index, and
  // evenly: 0x20 gives 'a', 0xFF gives index 31, '7'.
  for (std::uint8_t b : raw) out += kAlphabet[b & 31];
  return out;
}

RouteAnswer bad_request() { return {400, R"({"reason":"bad request"})"}; }

// A patch keeps each record as sent, under a new item version; a record
// whose version is older than the stored one is refused with 104, and an
// item a test chose is refused with its code.
RouteAnswer patch_items(VaultStore::State& s, const RouteRequest& r);

}  // namespace

VaultStore::VaultStore(AccountServer& server) : state_(std::make_shared<State>()) {
  // Handlers capture this shared_ptr by value rather than `this`, so the state outlives the store
  // for as long as the server still holds the routes.
  std::shared_ptr<State> s = state_;
  server.add_route("GET", {"api", "v2", "account", "keysets"}, [s](const RouteRequest& r) {
    std::lock_guard lock(s->mu);
    if (auto f = s->failure()) return *f;
    auto it = s->keysets.find(r.email);
    if (it == s->keysets.end()) return not_found();
    return RouteAnswer{200, it->second};
  });
  server.add_route("GET", {"api", "v1", "vaults"}, [s](const RouteRequest& r) {
    std::lock_guard lock(s->mu);
    if (auto f = s->failure()) return *f;
    const auto attrs = query_list(r.query, "attrs");
    json list = json::array();
    if (auto a = s->vaults.find(r.email); a != s->vaults.end())
      for (const State::Vault& v : a->second) list.push_back(shaped(v.record, attrs));
    return RouteAnswer{200, list.dump()};
  });
  server.add_route("GET", {"api", "v3", "vault", "*"}, [s](const RouteRequest& r) {
    std::lock_guard lock(s->mu);
    if (auto f = s->failure()) return *f;
    // The segments are indexed as in the route pattern, so the first "*" after "vault" is segment
    // 3.
    State::Vault* v = s->find(r.email, r.segments[3]);
    if (!v) return not_found();
    return RouteAnswer{200, shaped(v->record, query_list(r.query, "attrs")).dump()};
  });
  server.add_route("GET", {"api", "v1", "vault", "*", "item", "*"}, [s](const RouteRequest& r) {
    std::lock_guard lock(s->mu);
    if (auto f = s->failure()) return *f;
    State::Vault* v = s->find(r.email, r.segments[3]);
    if (!v) return not_found();
    auto it = v->items.find(r.segments[5]);
    if (it == v->items.end()) return not_found();
    json answer;
    answer["contentVersion"] = v->record.value("contentVersion", 1);
    answer["item"] = it->second;
    return RouteAnswer{200, answer.dump()};
  });
  server.add_route("POST", {"api", "v3", "file"}, [s](const RouteRequest& r) {
    // Ids and key are made before locking, so the mutex is not held while random bytes are drawn.
    // If a failure is due they are dropped and nothing is stored.
    const std::string id = new_id();
    json key = {{"kty", "oct"}, {"kid", new_id()}, {"k", b64url(random_bytes(32))}, {"ext", true}};
    std::lock_guard lock(s->mu);
    if (auto f = s->failure()) return *f;
    s->files[id] = r.body;
    s->signing_keys[id] = key.dump();
    json answer = {{"fileId", id}, {"signingKey", key}};
    return RouteAnswer{200, answer.dump()};
  });
  server.add_route("GET", {"api", "v1", "vault", "*", "items", "overviews"},
                   [s](const RouteRequest& r) {
                     std::lock_guard lock(s->mu);
                     if (auto f = s->failure()) return *f;
                     State::Vault* v = s->find(r.email, r.segments[3]);
                     if (!v) return not_found();
                     // Items marked "D" are left out here, yet the single-item and batch routes
                     // still return them. An item without a "trashed" field is listed.
                     json items = json::array();
                     for (const auto& [id, item] : v->items)
                       if (item.value("trashed", "") != "D") items.push_back(item);
                     json answer = {{"contentVersion", v->record.value("contentVersion", 1)},
                                    {"batchComplete", true},
                                    {"deletedItemUuids", json::array()},
                                    {"items", items}};
                     return RouteAnswer{200, answer.dump()};
                   });
  server.add_route(
      "POST", {"api", "v3", "vault", "*", "items", "batch"}, [s](const RouteRequest& r) {
        std::lock_guard lock(s->mu);
        if (auto f = s->failure()) return *f;
        State::Vault* v = s->find(r.email, r.segments[3]);
        if (!v) return not_found();
        // With exceptions switched off, malformed text parses to a discarded value, which is not
        // an object and so ends in the 400 below.
        json body = json::parse(r.body, nullptr, false);
        if (!body.is_object() || !body.contains("itemUuids") || !body["itemUuids"].is_array())
          return bad_request();
        json items = json::array();
        // The answer keeps the order and length of the request, with null for an unknown or
        // non-string id: ["a", 5, "b"] gives item a, null, item b.
        for (const json& id : body["itemUuids"]) {
          auto it = id.is_string() ? v->items.find(id.get<std::string>()) : v->items.end();
          items.push_back(it == v->items.end() ? json(nullptr) : it->second);
        }
        json answer = {{"contentVersion", v->record.value("contentVersion", 1)}, {"items", items}};
        return RouteAnswer{200, answer.dump()};
      });
  server.add_route("PATCH", {"api", "v3", "vault", "*", "*", "items"}, [s](const RouteRequest& r) {
    std::lock_guard lock(s->mu);
    if (auto f = s->failure()) return *f;
    return patch_items(*s, r);
  });
  // Both download routes share this and differ only in which segment holds the file id. The v2
  // route ignores its two middle segments.
  auto serve_file = [s](const std::string& id) {
    std::lock_guard lock(s->mu);
    if (auto f = s->failure()) return *f;
    auto it = s->files.find(id);
    if (it == s->files.end()) return not_found();
    return RouteAnswer{200, it->second};
  };
  server.add_route("GET", {"api", "v2", "file", "*", "*", "*"},
                   [serve_file](const RouteRequest& r) { return serve_file(r.segments[5]); });
  server.add_route("GET", {"api", "v3", "file", "*"},
                   [serve_file](const RouteRequest& r) { return serve_file(r.segments[3]); });
}

namespace {

// Runs under the lock its route already holds; it must not lock mu itself, as std::mutex is not
// recursive.
RouteAnswer patch_items(VaultStore::State& s, const RouteRequest& r) {
  VaultStore::State::Vault* v = s.find(r.email, r.segments[3]);
  if (!v) return not_found();
  json body = json::parse(r.body, nullptr, false);
  if (!body.is_array()) return bad_request();
  json updated = json::object(), failed = json::object();
  // Taken out before the loop, so they end with this patch. A body that is not an array has
  // returned by now and leaves them in place for the next one.
  std::map<std::size_t, int> positions = std::move(s.failing_positions);
  s.failing_positions.clear();
  for (std::size_t at = 0; at < body.size(); ++at) {
    json& record = body[at];
    if (!record.is_object() || !record.contains("uuid") || !record["uuid"].is_string())
      return bad_request();
    const std::string id = record["uuid"];
    // Checked before the position switch: if both match one record, the item's code is reported
    // and the position's is dropped with the local map.
    if (auto f = s.failing_items.find(id); f != s.failing_items.end()) {
      failed[id] = f->second;
      s.failing_items.erase(f);
      continue;
    }
    if (auto f = positions.find(at); f != positions.end()) {
      failed[id] = f->second;
      continue;
    }
    // A new item gets version 1 whatever it was sent with. With 3 stored, a record sent as 2 fails
    // with 104, while one sent as 3 is stored as 4.
    std::int64_t version = 1;
    if (auto it = v->items.find(id); it != v->items.end()) {
      const std::int64_t stored = it->second.value("itemVersion", std::int64_t{0});
      if (record.value("itemVersion", std::int64_t{0}) < stored) {
        failed[id] = 104;
        continue;
      }
      version = stored + 1;
    }
    // The stored item differs from the sent one in these fields: version and changer are
    // overwritten, and encryptedBy is removed.
    record["itemVersion"] = version;
    record["changerUuid"] = "changerchangerchangerchang";
    record.erase("encryptedBy");
    v->items.insert_or_assign(id, std::move(record));
    updated[id] = version;
  }
  // Rises by one per completed patch, even if every record failed: 7 becomes 8, and a vault record
  // without the field goes to 2.
  const std::int64_t content = v->record.value("contentVersion", std::int64_t{1}) + 1;
  v->record["contentVersion"] = content;
  json answer = {{"contentVersion", content}, {"updatedItems", updated}, {"failedItems", failed}};
  return RouteAnswer{200, answer.dump()};
}

}  // namespace

VaultStore::~VaultStore() = default;

// A second call replaces the first rather than adding to it, and a count of 0 switches the failure
// off.
void VaultStore::fail_next(int status, int count) {
  std::lock_guard lock(state_->mu);
  state_->fail_status = status;
  state_->fail_left = count;
}

void VaultStore::fail_item_in_next_patch(std::string item_id, int code) {
  std::lock_guard lock(state_->mu);
  state_->failing_items.insert_or_assign(std::move(item_id), code);
}

void VaultStore::fail_record_in_next_patch(std::size_t position, int code) {
  std::lock_guard lock(state_->mu);
  state_->failing_positions.insert_or_assign(position, code);
}

void VaultStore::clear_failures() {
  std::lock_guard lock(state_->mu);
  // fail_status can stay, since failure() reads it only while fail_left is above zero.
  state_->fail_left = 0;
  state_->failing_items.clear();
  state_->failing_positions.clear();
}

std::optional<std::string> VaultStore::item(std::string_view email, std::string_view vault_id,
                                            std::string_view item_id) const {
  std::lock_guard lock(state_->mu);
  State::Vault* v = state_->find(email, vault_id);
  if (!v) return std::nullopt;
  auto it = v->items.find(item_id);
  if (it == v->items.end()) return std::nullopt;
  return it->second.dump();
}

std::size_t VaultStore::file_count() const {
  std::lock_guard lock(state_->mu);
  return state_->files.size();
}

// The text is not parsed; the keysets route returns it exactly as given.
void VaultStore::set_keysets(std::string_view email, std::string keysets_json) {
  std::lock_guard lock(state_->mu);
  state_->keysets.insert_or_assign(std::string(email), std::move(keysets_json));
}

void VaultStore::put_vault(std::string_view email, std::string_view vault_id,
                           std::string record_json) {
  // Parsed before locking: invalid JSON throws here and leaves the store untouched.
  json record = json::parse(record_json);
  std::lock_guard lock(state_->mu);
  if (State::Vault* v = state_->find(email, vault_id)) {
    // Replacing a known vault's record keeps its items.
    v->record = std::move(record);
    return;
  }
  state_->vaults[std::string(email)].push_back({std::string(vault_id), std::move(record), {}});
}

void VaultStore::put_item(std::string_view email, std::string_view vault_id,
                          std::string_view item_id, std::string item_json) {
  json item = json::parse(item_json);
  std::lock_guard lock(state_->mu);
  State::Vault* v = state_->find(email, vault_id);
  // The vault must have been put first; for an unknown one the item is silently dropped. An
  // existing item is replaced whatever its version.
  if (v) v->items.insert_or_assign(std::string(item_id), std::move(item));
}

void VaultStore::put_file(std::string_view file_id, std::string bytes) {
  std::lock_guard lock(state_->mu);
  state_->files.insert_or_assign(std::string(file_id), std::move(bytes));
}

std::optional<std::string> VaultStore::file(std::string_view file_id) const {
  std::lock_guard lock(state_->mu);
  auto it = state_->files.find(file_id);
  if (it == state_->files.end()) return std::nullopt;
  return it->second;
}

// Only files uploaded through the POST route have a key; one added with put_file gives nothing
// here.
std::optional<std::string> VaultStore::signing_key(std::string_view file_id) const {
  std::lock_guard lock(state_->mu);
  auto it = state_->signing_keys.find(file_id);
  if (it == state_->signing_keys.end()) return std::nullopt;
  return it->second;
}

}  // namespace qv::stand_in_account
