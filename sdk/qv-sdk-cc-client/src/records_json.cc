/*
 * Binds the configuration records to their JSON field names, and reads a bare list of
 * configurations. The definitions build on each other: the list response holds configurations, and
 * a configuration holds its capability, capability data and grants.
 */
#include "qv/cc_client/records.h"

#include "qv/sdk/records.h"

namespace cc = qv::cc_client;
using qv::json::Record;

QV_JSON_DEFINE(qv::api_client::CapabilityType) {
  // The JSON text comes from capability_type_name, so this codec and other users of that function
  // cannot drift apart.
  return qv::json::UnitEnum<qv::api_client::CapabilityType>(
      "CapabilityType", {qv::api_client::capability_type_name(
                            qv::api_client::CapabilityType::kEnvironmentVariables)});
}

QV_JSON_DEFINE(cc::ConfigurationCapabilityData) {
  return Record<cc::ConfigurationCapabilityData>("ConfigurationCapabilityData")
      .field("environment_uuid", &cc::ConfigurationCapabilityData::environment_uuid);
}

QV_JSON_DEFINE(cc::Grant) {
  return Record<cc::Grant>("Grant")
      .field("configuration_id", &cc::Grant::configuration_id)
      .field("identity_id", &cc::Grant::identity_id);
}

QV_JSON_DEFINE(cc::Configuration) {
  using C = cc::Configuration;
  // The two timestamps need Rfc3339Codec named explicitly; the other fields use the default codec
  // of their type.
  return Record<C>("Configuration")
      .field("id", &C::id)
      .field("capability", &C::capability)
      .field<qv::sdk::Rfc3339Codec>("created_at", &C::created_at)
      .field<qv::sdk::Rfc3339Codec>("updated_at", &C::updated_at)
      .field("capability_data", &C::capability_data)
      .field("grants", &C::grants);
}

QV_JSON_DEFINE(cc::ListConfigurationsResponse) {
  return Record<cc::ListConfigurationsResponse>("ListConfigurationsResponse")
      .field("configurations", &cc::ListConfigurationsResponse::configurations);
}

namespace qv::cc_client {

// Expects the array itself, not the object with a "configurations" member. It does not call
// finish(), so checking for text after the array is left to the owner of the reader.
json::Result<std::vector<Configuration>> read_configurations(json::Reader& r) {
  std::vector<Configuration> out;
  QV_TRY(json::Codec<std::vector<Configuration>>::read(r, out));
  return out;
}

}  // namespace qv::cc_client
