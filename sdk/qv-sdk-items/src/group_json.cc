/*
 * Binds GroupPubKey to JSON objects with the members uuid and pubKey.
 */
#include "qv/k7_routes/group.h"

using namespace qv::k7_routes;
using qv::json::Record;

QV_JSON_DEFINE(GroupPubKey) {
  return Record<GroupPubKey>("GroupPubKey")
      .field("uuid", &GroupPubKey::uuid)
      .field("pubKey", &GroupPubKey::pub_key);
}
