#include "qv/stand_in_account/group_routes.h"

#include <map>
#include <mutex>

namespace qv::stand_in_account {

struct GroupRoutes::State {
  mutable std::mutex mu;
  std::map<std::string, std::string, std::less<>> groups;
  std::vector<std::string> updates;
  std::vector<std::string> revocations;
  std::vector<std::string> queries;
};

namespace {
constexpr std::string_view kSuccess = R"({"success":true})";
}

GroupRoutes::GroupRoutes(AccountServer& server) : state_(std::make_shared<State>()) {
  std::shared_ptr<State> s = state_;
  server.add_route("GET", {"api", "v2", "group", "*"}, [s](const RouteRequest& req) {
    std::lock_guard lock(s->mu);
    s->queries.push_back(req.query);
    auto it = s->groups.find(req.segments.at(3));
    if (it == s->groups.end()) return RouteAnswer{404, R"({"reason":"not found"})"};
    return RouteAnswer{200, it->second};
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
