#include "qv/sdk/client_config.h"

#include "tree_readers.h"

namespace qv::json {

template <>
struct Description<sdk::WorkloadDetails> {
  static const Record<sdk::WorkloadDetails>& get() {
    using sdk::WorkloadDetails;
    static const auto r =
        Record<WorkloadDetails>("WorkloadDetails")
            .field<sdk::SecretTextCodec>("customerManagedSecret",
                                         &WorkloadDetails::customer_managed_secret)
            .field("workloadUuid", &WorkloadDetails::workload_uuid);
    return r;
  }
};

template <>
struct Description<sdk::ClientConfigAuth> {
  static const Record<sdk::ClientConfigAuth>& get() {
    using A = sdk::ClientConfigAuth;
    static const auto r =
        Record<A>("ClientConfigAuth")
            .field<sdk::SecretTextCodec>("serviceAccountToken", &A::service_account_token)
            .field("programmingLanguage", &A::programming_language)
            .field("sdkVersion", &A::sdk_version)
            .field("integrationName", &A::integration_name)
            .field("integrationVersion", &A::integration_version)
            .field("requestLibraryName", &A::request_library_name)
            .field("requestLibraryVersion", &A::request_library_version)
            .field("os", &A::os)
            .field("osVersion", &A::os_version)
            .field("architecture", &A::architecture)
            .field("workloadDetails", &A::workload_details);
    return r;
  }
};

template <>
struct Description<sdk::ClientConfigInjectedSession> {
  static const Record<sdk::ClientConfigInjectedSession>& get() {
    using I = sdk::ClientConfigInjectedSession;
    static const auto r = Record<I>("ClientConfigInjectedSession")
                              .field("qvUserAgent", &I::qv_user_agent)
                              .field("userAgent", &I::user_agent)
                              .field("xMarrowindClient", &I::x_marrowind_client)
                              .field("signInAddress", &I::sign_in_address);
    return r;
  }
};

template <>
struct Description<sdk::ClientConfig> {
  static const Untagged<sdk::ClientConfig>& get() {
    static const Untagged<sdk::ClientConfig> u("ClientConfig");
    return u;
  }
};

}  // namespace qv::json

namespace qv::sdk {

namespace {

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
  return json::from_json<ClientConfig>(text, json::Reader::Utf8::kTrusted);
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
    if (!ok)
      out.push_back(prefix + " contained unallowed char: '" + std::string(text.substr(i, n)) + "'");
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
    } else if (!token.empty() &&
               token.substr(0, kServiceAccountTokenPrefix.size()) != kServiceAccountTokenPrefix) {
      out.emplace_back("service account token had invalid format");
    }
    for (auto& m : validate_integration_field("name", auth.integration_name, 40))
      out.push_back(std::move(m));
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
