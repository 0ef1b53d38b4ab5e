// File: qv/stand_in_account/group_routes.h
//
// The group routes of the stand-in account server (test-only): reading a
// group, changing group permissions on vaults and removing a group's access
// to a vault. Writes are kept as received so that a test can check them.
//
//   qv::stand_in_account::GroupRoutes groups(server);
//   groups.put_group(group_id, R"({"uuid":"...","type":"M",...})");
//   ... the client updates permissions ...
//   EXPECT_EQ(groups.permission_updates().at(0), R"([{"groupUuid":...}])");
//
// Routes:
//   GET    api/v2/group/{group}              the record put for it; 404 otherwise
//   PATCH  api/v2/acl/groups                 {"success":true}; the body kept
//   DELETE api/v1/vault/{vault}/group/{group} {"success":true}; "<vault>/<group>" kept
//
// Threading: the routes run on the server's threads; every member may be
// called from any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qv/stand_in_account/account_server.h"

namespace qv::stand_in_account {

class GroupRoutes {
 public:
  explicit GroupRoutes(AccountServer& server);
  ~GroupRoutes();
  GroupRoutes(const GroupRoutes&) = delete;
  GroupRoutes& operator=(const GroupRoutes&) = delete;

  void put_group(std::string_view group_id, std::string record_json);
  // The bodies of the permission updates, in order.
  std::vector<std::string> permission_updates() const;
  // "<vault>/<group>" of every removed access, in order.
  std::vector<std::string> revocations() const;
  // The query of every group read ("" or "attrs=...").
  std::vector<std::string> group_queries() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace qv::stand_in_account
