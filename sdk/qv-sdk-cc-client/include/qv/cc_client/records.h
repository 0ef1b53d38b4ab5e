// File: qv/cc_client/records.h
//
// The credential broker's records as the workload client reads them: the
// configurations of an Environment and their grants. Read only.
//
//   json::Reader r(body);
//   auto list = qv::json::from_json<ListConfigurationsResponse>(body);
//   for (const Configuration& c : list->configurations) use(c.id,
//   c.capability_data.environment_uuid);
//
// Reading rules: object form (keys exact, unknown keys skipped, a repeated
// key "duplicate field", the first missing key in declaration order
// "missing field") or the array form in declaration order ("invalid length
// n, expected struct Configuration with 6 elements"). `capability` is the
// one name "environment-variables", as a string or {"environment-variables": null}.
#pragma once

#include <optional>
#include <vector>

#include "qv/api_client/api_client.h"
#include "qv/json/json.h"
#include "qv/shared_string.h"
#include "qv/time/rfc3339.h"

namespace qv::cc_client {

using api_client::CapabilityType;

struct ConfigurationCapabilityData {
  SharedString environment_uuid;
};

struct Grant {
  std::optional<SharedString> configuration_id;
  SharedString identity_id;
};

struct Configuration {
  SharedString id;
  CapabilityType capability = CapabilityType::kEnvironmentVariables;
  time::OffsetDateTime created_at;
  time::OffsetDateTime updated_at;
  ConfigurationCapabilityData capability_data;
  std::vector<Grant> grants;
};

struct ListConfigurationsResponse {
  std::vector<Configuration> configurations;
};

// The value of `configurations` from a reader standing on it.
json::Result<std::vector<Configuration>> read_configurations(json::Reader& r);

}  // namespace qv::cc_client

QV_JSON_DECLARE(qv::json::UnitEnum, qv::api_client::CapabilityType);
QV_JSON_DECLARE(qv::json::Record, qv::cc_client::ConfigurationCapabilityData);
QV_JSON_DECLARE(qv::json::Record, qv::cc_client::Grant);
QV_JSON_DECLARE(qv::json::Record, qv::cc_client::Configuration);
QV_JSON_DECLARE(qv::json::Record, qv::cc_client::ListConfigurationsResponse);
