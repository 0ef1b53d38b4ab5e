// File: qv/stand_in_account/group_routes.h
//
// The group routes of the stand-in account server (test-only): reading a
// group and the groups' public keys, granting groups access to a vault,
// changing group permissions on vaults and removing a group's access to a
// vault. Writes are kept as received so that a test can check them; a grant
// is also opened with the group's private key, as a member of the group
// would open it, so that a test sees whether the wrapped vault key works.
//
//   qv::stand_in_account::GroupRoutes groups(server);
//   groups.put_group(group_id, R"({"uuid":"...","type":"M",...})");
//   ... the client updates permissions ...
//   EXPECT_EQ(groups.permission_updates().at(0), R"([{"groupUuid":...}])");
//
// Routes:
//   GET    api/v2/group/{group}              the record put for it; 404 otherwise
//   GET    api/v1/group/pubkeys?uuids=a,b    [{"uuid","pubKey"}] of the known groups
//                                            asked for (pubKey null when the record
//                                            has none), in the order asked
//   PATCH  api/v2/vault/{vault}/vaultaccess  {"success":true}; each record kept
//   PATCH  api/v2/acl/groups                 {"success":true}; the body kept
//   DELETE api/v1/vault/{vault}/group/{group} {"success":true}; "<vault>/<group>" kept
//
// Threading: the routes run on the server's threads; every member may be
// called from any thread.
#pragma once

#include <cstdint>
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

  // A group record; its "pubKey" member, if any, answers the key route.
  void put_group(std::string_view group_id, std::string record_json);
  // The group's private key as its JWK text, for opening grants.
  void set_private_key(std::string_view group_id, std::string private_jwk_json);

  // One access record of a grant, with its vault key opened.
  struct Grant {
    std::string vault;   // from the path
    std::string record;  // the record as received
    std::string group;   // accessorUuid
    std::uint64_t acl = 0;
    std::string vault_key_jwk;  // the opened key text
    std::string error;          // why it did not open; empty when it did
  };
  std::vector<Grant> grants() const;
  // The query of every key request.
  std::vector<std::string> key_queries() const;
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
