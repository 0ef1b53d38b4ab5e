// Test helper: an account with real keys (keysets, vaults, items, files) as
// the account server holds it, the JSON texts of its answers, and a sender
// that serves them by request line, thread-safe, counting every request and
// able to fail or replace chosen answers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "qv/crypto_fixtures/key_hierarchy.h"
#include "qv/http_fetcher/http_request.h"
#include "qv/item_ops/item_api_client.h"
#include "qv/json/writer.h"
#include "qv/k7_routes/sender.h"

namespace qv::item_ops::testing {

struct SeededVault {
  std::string id;
  std::string type = "U";
  std::string attrs_json;  // the plaintext of encAttrs
  // When false, vault_json leaves out the whole combinedAccess object, and the wrapped vault key
  // with it.
  bool combined_access = true;
  bool openable = true;  // false: the vault key names a keyset the account lacks
};

// Keeps two key hierarchies: h_, whose keysets are served, and stranger_, which wraps the keys of
// vaults marked not openable. The unwrapped vault keys are kept as well, so records of both kinds
// can be sealed. There is no locking here; thread safety belongs to RoutedSender.
class SeededAccount {
 public:
  SeededAccount() : primary_(h_.add_keyset("mp")) {
    stranger_primary_ = stranger_.add_keyset("mp");
  }
  // With the unlock key the account's credentials give.
  explicit SeededAccount(crypto::SymmetricKey unlock_key)
      : h_(std::move(unlock_key)), primary_(h_.add_keyset("mp")) {
    stranger_primary_ = stranger_.add_keyset("mp");
  }

  crypto_fixtures::KeyHierarchy& hierarchy() { return h_; }
  const std::string& primary() const { return primary_; }

  // Adds a vault; its key is kept for sealing its records.
  void add_vault(SeededVault v) {
    crypto::SymmetricKey key = v.openable ? h_.add_vault_key(v.id, primary_)
                                          : stranger_.add_vault_key(v.id, stranger_primary_);
    // The id must be read before v is moved from on the next line. A repeated id replaces the key
    // but still appends another entry to vaults_, where vault() returns the first match.
    keys_.insert_or_assign(v.id, key);
    vaults_.push_back(std::move(v));
  }
  const std::vector<SeededVault>& vaults() const { return vaults_; }
  // An id that was not added throws std::out_of_range. The temporary string is needed because
  // map::at takes the key type itself.
  const crypto::SymmetricKey& vault_key(std::string_view vault_id) const {
    return keys_.at(std::string(vault_id));
  }

  // The vault must have been added before anything is sealed for it, as an unknown id throws.
  crypto::JweB seal(std::string_view vault_id, std::string_view plaintext) const {
    const crypto::SymmetricKey& key = keys_.at(std::string(vault_id));
    auto sealed = key.encrypt_to_jweb(crypto::as_bytes(plaintext));
    return std::move(sealed).value();
  }
  const crypto::JweB& wrapped_vault_key(std::string_view vault_id) const {
    // The wrapped key has to come from the hierarchy that made it in add_vault; an id not found
    // here falls through to h_.
    for (const SeededVault& v : vaults_)
      if (v.id == vault_id && !v.openable) return stranger_.wrapped_vault_key(vault_id);
    return h_.wrapped_vault_key(vault_id);
  }

  // Covers h_ only, so a client given this answer receives no keyset from stranger_.
  std::string keysets_json() const { return h_.keysets_response_json(); }

  // One vault record as GET api/v3/vault/{id} or the vault list gives it.
  std::string vault_json(const SeededVault& v) const {
    std::string out;
    json::Writer w(out);
    w.begin_object();
    w.key("uuid");
    w.string(v.id);
    w.key("type");
    w.string(v.type);
    w.key("createdAt");
    w.string("2024-01-02T03:04:05Z");
    w.key("updatedAt");
    w.string("2024-02-03T04:05:06+01:00");
    w.key("attrVersion");
    w.u64(2);
    w.key("contentVersion");
    w.u64(7);
    w.key("encAttrs");
    seal(v.id, v.attrs_json).write_json(w);
    w.key("activeItemCount");
    w.u64(3);
    w.key("clientAccess");
    w.u64(0);
    if (v.combined_access) {
      w.key("combinedAccess");
      w.begin_object();
      w.key("vaultUuid");
      w.string(v.id);
      w.key("accessorType");
      w.string("user");
      w.key("accessorUuid");
      w.string("useruseruseruseruseruserus");
      w.key("accessVersion");
      w.u64(1);
      w.key("acl");
      w.u64(1);
      w.key("leaseTimeout");
      w.u64(0);
      w.key("vaultKeySN");
      w.u64(1);
      w.key("encVaultKey");
      wrapped_vault_key(v.id).write_json(w);
      w.key("encryptedBy");
      // Names the account's own keyset even when the vault is not openable; in that case only
      // encVaultKey comes from stranger_.
      w.string(primary_);
      w.end_object();
    }
    w.end_object();
    return out;
  }
  // One item record (the overview and details sealed with the vault key).
  std::string item_json(std::string_view vault_id, std::string_view item_id,
                        std::string_view trashed, std::string_view overview,
                        std::string_view details, std::string_view category = "001") const {
    std::string out;
    json::Writer w(out);
    w.begin_object();
    w.key("uuid");
    w.string(item_id);
    w.key("createdAt");
    w.string("2024-03-01T12:00:00+02:00");
    w.key("updatedAt");
    w.string("2024-03-02T00:00:00Z");
    w.key("trashed");
    // Written as a JSON string exactly as passed, not as a boolean.
    w.string(trashed);
    w.key("templateUuid");
    w.string(category);
    w.key("changerUuid");
    w.string("useruseruseruseruseruserus");
    w.key("itemVersion");
    w.i64(5);
    w.key("encOverview");
    seal(vault_id, overview).write_json(w);
    w.key("encDetails");
    seal(vault_id, details).write_json(w);
    w.end_object();
    return out;
  }
  // The answer of GET api/v1/vault/{vault}/item/{item}.
  std::string item_details_json(std::string_view vault_id, std::string_view item_id,
                                std::string_view trashed, std::string_view overview,
                                std::string_view details, std::string_view category = "001") const {
    // Plain concatenation gives valid JSON because item_json returns one complete object.
    return R"({"contentVersion":7,"item":)" +
           item_json(vault_id, item_id, trashed, overview, details, category) + "}";
  }
  // The reference points into vaults_, so a later add_vault may invalidate it. An unknown id
  // throws.
  const SeededVault& vault(std::string_view id) const {
    for (const SeededVault& v : vaults_)
      if (v.id == id) return v;
    throw std::out_of_range(std::string(id));
  }

 private:
  // Must stay declared before primary_: members are initialised in declaration order, and primary_
  // is set from h_.add_keyset.
  crypto_fixtures::KeyHierarchy h_;
  std::string primary_;
  crypto_fixtures::KeyHierarchy stranger_;  // another account's keys
  std::string stranger_primary_;
  std::vector<SeededVault> vaults_;
  std::map<std::string, crypto::SymmetricKey, std::less<>> keys_;
};

// Serves answers by "METHOD /path?query"; thread-safe.
class RoutedSender : public k7_routes::AuthenticatedSender {
 public:
  using Answer = Result<k7::Bytes, k7::K7ClientError>;
  using Handler = std::function<Answer(const k7::K7Request&)>;

  void on(std::string line, std::string body) {
    std::lock_guard lock(mu_);
    // The handler owns the body and converts it anew for each request, so one registration serves
    // any number of requests. Registering the same line again replaces the earlier answer.
    routes_[std::move(line)] = [b = std::move(body)](const k7::K7Request&) -> Answer {
      return k7::bytes_of(b);
    };
  }
  // The handler runs outside the lock, possibly on several threads at once, so it must guard any
  // state it shares.
  void on(std::string line, Handler handler) {
    std::lock_guard lock(mu_);
    routes_[std::move(line)] = std::move(handler);
  }
  // The next `count` requests of `line` fail with `e`.
  void fail(std::string line, k7::K7ClientError e, int count = 1) {
    std::lock_guard lock(mu_);
    // Replaces failures still pending for the line instead of adding to them: a count of 2
    // followed by a count of 1 leaves 1, and a count of 0 clears them.
    failures_[std::move(line)].assign(count, std::move(e));
  }

  Answer send(k7::K7Request request) override {
    std::string l = line_of(request);
    Handler h;
    {
      // The lock covers the bookkeeping and the copy of the handler, and ends before the handler
      // runs. A handler may therefore block or call back into this sender; with the non-recursive
      // mutex held, calling back would deadlock.
      std::lock_guard lock(mu_);
      // Recorded before any outcome is chosen, so count() includes requests that fail or have no
      // route.
      lines_.push_back(l);
      auto f = failures_.find(l);
      // Planned failures come before routes. After fail(line, e, 2), the first two requests get e
      // and the third reaches the route, if there is one.
      if (f != failures_.end() && !f->second.empty()) {
        auto e = f->second.back();
        f->second.pop_back();
        return Err(std::move(e));
      }
      auto it = routes_.find(l);
      if (it == routes_.end()) return Err(k7::K7ClientError::of(k7::HttpStatusKind::kNotFound));
      h = it->second;
      // Reached only by requests with a route and no planned failure, so sent() can be shorter
      // than lines(): one planned failure and then a success give two lines but one sent request.
      sent_.push_back(request);
    }
    return h(request);
  }

  static std::string line_of(const k7::K7Request& r) {
    // The empty base leaves just path and query. Lookup is by exact text, so a line passed to on()
    // or fail() must match what this builds, query included.
    std::string url = http_fetcher::build_request_url("", r.request.path_segments, r.request.query);
    return r.request.method + " " + url;
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }
  int count(std::string_view line) const {
    std::lock_guard lock(mu_);
    int n = 0;
    for (const auto& l : lines_) n += l == line;
    return n;
  }
  std::vector<k7::K7Request> sent() const {
    std::lock_guard lock(mu_);
    return sent_;
  }

 private:
  // Guards the four containers below; mutable so that the const readers can lock it. Those readers
  // return copies, which stay valid while other threads keep sending.
  mutable std::mutex mu_;
  std::map<std::string, Handler> routes_;
  std::map<std::string, std::vector<k7::K7ClientError>> failures_;
  std::vector<std::string> lines_;
  std::vector<k7::K7Request> sent_;
};

inline constexpr std::string_view kKeysetsLine = "GET /api/v2/account/keysets";
inline std::string vault_line(std::string_view id) {
  return "GET /api/v3/vault/" + std::string(id) + "?attrs=combined-access";
}
inline std::string item_line(std::string_view vault, std::string_view item) {
  return "GET /api/v1/vault/" + std::string(vault) + "/item/" + std::string(item);
}

// Credentials that give a fixed key, fail a number of times first, and
// count their calls.
class FixedCredentials : public UnlockCredentials {
 public:
  FixedCredentials(crypto::SymmetricKey key, std::atomic<int>& calls, int failures = 0)
      : key_(std::move(key)), calls_(calls), failures_(failures) {}
  Result<crypto::SymmetricKey, ItemApiError> unlock(const std::vector<crypto::Keyset>&) override {
    // Counts failed calls too: with failures = 2, the key arrives on the third call, when the
    // counter reads 3.
    ++calls_;
    if (failures_ > 0) {
      --failures_;
      return Err(ItemApiError::of(item_api::ItemApiErrorKind::kMessage, "no key from the host"));
    }
    return key_;
  }

 private:
  crypto::SymmetricKey key_;
  // Held by reference, so the counter must outlive these credentials.
  std::atomic<int>& calls_;
  int failures_;
};

// A seeded account served by a RoutedSender, with the item API state over it.
struct Served {
  SeededAccount account;
  std::shared_ptr<RoutedSender> sender = std::make_shared<RoutedSender>();
  // Declared before api so that it is destroyed after the api member, whose credentials refer to
  // it. The atomic also makes Served non-copyable, which keeps that reference pointing at the
  // right object.
  std::atomic<int> unlock_calls{0};
  std::shared_ptr<ItemApiClient> api;

  explicit Served(int credential_failures = 0, bool with_credentials = true) {
    // Stays null without credentials, and the client is then built with a null pointer.
    std::unique_ptr<UnlockCredentials> creds;
    if (with_credentials)
      creds = std::make_unique<FixedCredentials>(account.hierarchy().unlock_key(), unlock_calls,
                                                 credential_failures);
    api = std::make_shared<ItemApiClient>(sender, std::move(creds));
  }
  // Serves the keysets (as they are now) and every vault's record.
  void serve() {
    // The bodies are built now, so a vault or keyset added later is not served until this is
    // called again. Item routes are not registered here; a test adds them with item_line.
    sender->on(std::string(kKeysetsLine), account.keysets_json());
    for (const SeededVault& v : account.vaults())
      sender->on(vault_line(v.id), account.vault_json(v));
  }
};

}  // namespace qv::item_ops::testing
