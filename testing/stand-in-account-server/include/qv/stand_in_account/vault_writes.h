// File: qv/stand_in_account/vault_writes.h
//
// The routes of the stand-in account server (test-only) that create, rename
// and delete vaults. They answer success and keep what they received, so
// that a test can check the request and open what it carries:
//   GET    api/v1/vault/preflight/create   the preflight given (which groups a
//                                          new vault must, and may, reach)
//   POST   api/v2/vault                    {"success":true}; the body kept
//   PUT    api/v3/vault/{vault}/attrs      {"success":true}; the body kept
//   DELETE api/v4/vault/{vault}            {"success":true}; the id kept
// The stored vault records (VaultStore) are not changed.
//
//   qv::stand_in_account::VaultWrites writes(server);
//   ... the client renames a vault ...
//   EXPECT_EQ(writes.attribute_updates().at(0).vault, vault_id);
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

class VaultWrites {
 public:
  static constexpr std::string_view kNoGroupsPreflight =
      R"({"mandatoryGroupUuids":[],"adminGroupUuids":[],"enableAdminGroupsByDefault":false})";

  explicit VaultWrites(AccountServer& server,
                       std::string preflight_json = std::string(kNoGroupsPreflight));
  ~VaultWrites();
  VaultWrites(const VaultWrites&) = delete;
  VaultWrites& operator=(const VaultWrites&) = delete;

  struct Write {
    std::string vault;  // from the path; empty for a creation
    std::string query;  // without "?"
    std::string body;   // as received
  };
  std::vector<Write> creations() const;
  std::vector<Write> attribute_updates() const;
  std::vector<Write> deletions() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace qv::stand_in_account
