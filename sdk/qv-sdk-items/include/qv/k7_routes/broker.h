// File: qv/k7_routes/broker.h
//
// Records that the credential broker, the environments enclave and the
// vault-creation preflight send, read beside the route readers: the grants
// and capability data of a broker configuration, the environment variables
// of an environment, the preflight's icon set, and small readers of values
// other records hold. The environment variables are sdk::EnvironmentVariable;
// a configuration's grants, capability and capability data are the
// workload client's (qv/cc_client/records.h).
//
//   auto icons = qv::json::from_json<std::optional<qv::k7_routes::PreflightIconSet>>(text);
//   auto alg = qv::k7_routes::read_jwk_alg_content(tree);  // "ES256" or {"ES256":null}
#pragma once

#include "qv/crypto/jwk.h"
#include "qv/json/describe.h"
#include "qv/sdk/server_values.h"
#include "qv/secret.h"
#include "qv/shared_string.h"
#include "qv/url/url.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qv::k7_routes {

struct PreflightVaultIcon {
  url::Url url;
  std::string description;
};

// Unknown keys are refused.
struct PreflightIconSet {
  std::string version;
  std::vector<PreflightVaultIcon> icons;
};

// From a buffered value: "Name", or {"Name": null} / {"Name": {}}; an index
// only from values buffered from other sources.
json::Result<crypto::JwkAlg> read_jwk_alg_content(const json::Value& v);
json::Result<sdk::HashAlgorithm> read_hash_algorithm_content(const json::Value& v);

}  // namespace qv::k7_routes

QV_JSON_DECLARE(qv::json::Record, qv::k7_routes::PreflightVaultIcon);
QV_JSON_DECLARE(qv::json::Record, qv::k7_routes::PreflightIconSet);
