// File: qv/stand_in_account/item_shares.h
//
// The item-share routes of the stand-in account server (test-only): the
// share policy of an item, the recipient check and the creation of a share.
// A created share is kept as the client sent it, so that a test can open it
// with the link alone, the way a recipient's browser would: the secret in
// the link's fragment gives the share's uuid, token and key by the server's
// formulas (HKDF-SHA256, empty salt), computed here on OpenSSL.
//
//   qv::stand_in_account::ItemShares shares(server, R"({"allowedTypes":["P"],...})");
//   ... the client creates a share and gets `link` ...
//   auto opened = shares.open(link);   // the overview and details texts
//
// Threading: the routes run on the server's threads; every member may be
// called from any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/stand_in_account/account_server.h"

namespace qv::stand_in_account {

class ItemShares {
 public:
  // Adds GET api/v4/itemshare/preflight/*/* (answered with `policy_json`),
  // POST api/v4/itemshare/validate-recipients (recipients at a domain in
  // `rejected_domains` come back as rejected) and POST api/v4/itemshare.
  ItemShares(AccountServer& server, std::string policy_json,
             std::vector<std::string> rejected_domains = {});
  ~ItemShares();
  ItemShares(const ItemShares&) = delete;
  ItemShares& operator=(const ItemShares&) = delete;

  struct Opened {
    std::string overview;  // the decrypted overview document
    std::string details;   // the decrypted details document
  };
  // The share that `link` names, opened with the secret after its "#"; an
  // error text when the fragment is not a 32-byte secret, no share has the
  // uuid it gives, the token differs, or a document does not open.
  struct OpenResult {
    std::optional<Opened> opened;
    std::string error;
  };
  OpenResult open(std::string_view link) const;

  // The bodies of the shares created, in order (JSON texts as received).
  std::vector<std::string> created() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace qv::stand_in_account
