#include "qv/stand_in_account/vault_writes.h"

#include <mutex>

namespace qv::stand_in_account {

struct VaultWrites::State {
  std::string preflight;
  mutable std::mutex mu;
  std::vector<Write> creations, updates, deletions;
};

namespace {
constexpr std::string_view kSuccess = R"({"success":true})";
}

VaultWrites::VaultWrites(AccountServer& server, std::string preflight_json)
    : state_(std::make_shared<State>()) {
  state_->preflight = std::move(preflight_json);
  std::shared_ptr<State> s = state_;
  server.add_route("GET", {"api", "v1", "vault", "preflight", "create"}, [s](const RouteRequest&) {
    return RouteAnswer{200, s->preflight};
  });
  server.add_route("POST", {"api", "v2", "vault"}, [s](const RouteRequest& req) {
    std::lock_guard lock(s->mu);
    s->creations.push_back({"", req.query, req.body});
    return RouteAnswer{200, std::string(kSuccess)};
  });
  server.add_route("PUT", {"api", "v3", "vault", "*", "attrs"}, [s](const RouteRequest& req) {
    std::lock_guard lock(s->mu);
    s->updates.push_back({req.segments.at(3), req.query, req.body});
    return RouteAnswer{200, std::string(kSuccess)};
  });
  server.add_route("DELETE", {"api", "v4", "vault", "*"}, [s](const RouteRequest& req) {
    std::lock_guard lock(s->mu);
    s->deletions.push_back({req.segments.at(3), req.query, req.body});
    return RouteAnswer{200, std::string(kSuccess)};
  });
}

VaultWrites::~VaultWrites() = default;

std::vector<VaultWrites::Write> VaultWrites::creations() const {
  std::lock_guard lock(state_->mu);
  return state_->creations;
}

std::vector<VaultWrites::Write> VaultWrites::attribute_updates() const {
  std::lock_guard lock(state_->mu);
  return state_->updates;
}

std::vector<VaultWrites::Write> VaultWrites::deletions() const {
  std::lock_guard lock(state_->mu);
  return state_->deletions;
}

}  // namespace qv::stand_in_account
