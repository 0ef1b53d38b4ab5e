#include "qv/sdk/client_config.h"

#include "qv/json/reader.h"
#include "tree_readers.h"

namespace qv::sdk {

namespace {

using internal::FieldSpec;

json::Status text_into(const json::Value& v, std::string& out) {
  QV_ASSIGN_OR_RETURN(auto text, internal::read_text(v));
  out.assign(text);
  return {};
}

json::Status secret_into(const json::Value& v, SecretString& out) {
  QV_ASSIGN_OR_RETURN(auto text, internal::read_text(v));
  out = SecretString(text);
  return {};
}

json::Result<WorkloadDetails> read_workload_details(const json::Value& v) {
  static constexpr FieldSpec kFields[] = {{"customerManagedSecret", true}, {"workloadUuid", true}};
  WorkloadDetails out;
  QV_TRY(internal::read_fields(v, kFields, true, "WorkloadDetails",
                               [&](size_t i, const json::Value& f) {
                                 return i == 0 ? secret_into(f, out.customer_managed_secret)
                                               : text_into(f, out.workload_uuid);
                               }));
  return out;
}

json::Result<ClientConfigAuth> read_auth(const json::Value& v) {
  static constexpr FieldSpec kFields[] = {
      {"serviceAccountToken", true}, {"programmingLanguage", true}, {"sdkVersion", true},
      {"integrationName", true},     {"integrationVersion", true},  {"requestLibraryName", true},
      {"requestLibraryVersion", true}, {"os", true},                {"osVersion", true},
      {"architecture", true},        {"workloadDetails", false}};
  ClientConfigAuth out;
  std::string* texts[] = {nullptr,
                          &out.programming_language,
                          &out.sdk_version,
                          &out.integration_name,
                          &out.integration_version,
                          &out.request_library_name,
                          &out.request_library_version,
                          &out.os,
                          &out.os_version,
                          &out.architecture};
  QV_TRY(internal::read_fields(v, kFields, true, "ClientConfigAuth",
                               [&](size_t i, const json::Value& f) -> json::Status {
                                 if (i == 0) return secret_into(f, out.service_account_token);
                                 if (i < 10) return text_into(f, *texts[i]);
                                 QV_ASSIGN_OR_RETURN(out.workload_details, read_workload_details(f));
                                 return {};
                               }));
  return out;
}

json::Result<ClientConfigInjectedSession> read_injected(const json::Value& v) {
  static constexpr FieldSpec kFields[] = {{"qvUserAgent", true},
                                          {"userAgent", true},
                                          {"xMarrowindClient", true},
                                          {"signInAddress", true}};
  ClientConfigInjectedSession out;
  std::string* texts[] = {&out.qv_user_agent, &out.user_agent, &out.x_marrowind_client,
                          &out.sign_in_address};
  QV_TRY(internal::read_fields(v, kFields, true, "ClientConfigInjectedSession",
                               [&](size_t i, const json::Value& f) { return text_into(f, *texts[i]); }));
  return out;
}

size_t count_parts(std::string_view s, char sep) {
  size_t n = 1;
  for (char c : s) n += c == sep;
  return n;
}

// Length of the UTF-8 sequence that starts with `lead` (the text is valid).
size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xf0) return 4;
  if (lead >= 0xe0) return 3;
  return 2;
}

}  // namespace

json::Result<ClientConfig> read_client_config(std::string_view text) {
  json::Reader r(text, json::Reader::Utf8::kTrusted);
  QV_ASSIGN_OR_RETURN(json::Value v, r.read_value());
  std::optional<ClientConfig> config;
  if (auto auth = read_auth(v)) {
    config.emplace(std::move(*auth));
  } else if (auto injected = read_injected(v)) {
    config.emplace(std::move(*injected));
  } else {
    return tl::make_unexpected(
        json::Error::data("data did not match any variant of untagged enum ClientConfig"));
  }
  QV_TRY(r.finish());
  return std::move(*config);
}

std::vector<std::string> validate_integration_field(std::string_view label, std::string_view text,
                                                    size_t limit) {
  std::vector<std::string> out;
  const std::string prefix = "integration " + std::string(label);
  if (text.empty()) {
    out.push_back(prefix + " was not specified");
    return out;
  }
  if (text.size() > limit)
    out.push_back(prefix + " was too long. Max allowed: " + std::to_string(limit) + " chars");
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    size_t n = std::min(sequence_length(c), text.size() - i);
    bool ok = n == 1 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '.' || c == '_');
    if (!ok) out.push_back(prefix + " contained unallowed char: '" + std::string(text.substr(i, n)) + "'");
    i += n;
  }
  return out;
}

std::optional<std::vector<std::string>> validate_client_config(const ClientConfig& config) {
  std::vector<std::string> out;
  if (const auto* injected = std::get_if<ClientConfigInjectedSession>(&config)) {
    if (count_parts(injected->qv_user_agent, '|') != 11)
      out.emplace_back("qv_user_agent has invalid format");
    if (count_parts(injected->x_marrowind_client, '/') != 2)
      out.emplace_back("x_marrowind_client has invalid format");
  } else {
    const auto& auth = std::get<ClientConfigAuth>(config);
    const std::string_view token = auth.service_account_token.view();
    if (token.empty() && !auth.workload_details) {
      out.emplace_back("one authentication method must be specified");
    } else if (!token.empty() && token.substr(0, kServiceAccountTokenPrefix.size()) !=
                                     kServiceAccountTokenPrefix) {
      out.emplace_back("service account token had invalid format");
    }
    for (auto& m : validate_integration_field("name", auth.integration_name, 40)) out.push_back(std::move(m));
    for (auto& m : validate_integration_field("version", auth.integration_version, 20))
      out.push_back(std::move(m));
    if (auth.workload_details) {
      if (auth.workload_details->customer_managed_secret.empty())
        out.emplace_back("customer_managed_secret must not be empty");
      if (auth.workload_details->workload_uuid.empty())
        out.emplace_back("workload_uuid must not be empty");
      if (!token.empty())
        out.emplace_back("cannot specify both customer_managed_secret and service_account_token");
    }
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace qv::sdk
