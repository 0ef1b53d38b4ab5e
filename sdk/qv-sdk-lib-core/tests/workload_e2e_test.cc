// A workload client as a host drives it through the library's C interface,
// against the stand-in enclave service over HTTPS on loopback: creation with
// the host's subject tokens, EnvironmentsGetVariables end to end, and the
// failures a host sees.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qv/encoding/encoding.h"
#include "qv/platform/emulation.h"
#include "qv/stand_in_enclave/stand_in_enclave.h"
#include "qv/stand_in_enclave/workload_services.h"
#include "qv/testing/temp_dir.h"
#include "qv_sdk_lib_core.h"

namespace {

using qv::stand_in_enclave::Misbehaviour;
using qv::stand_in_enclave::StandInEnclaveServer;
using qv::stand_in_enclave::WorkloadServices;

struct Answer {
  int32_t code;
  std::string text;
};

template <class Fn>
Answer call(Fn fn, const std::string& input) {
  uint8_t* out = nullptr;
  size_t len = 0, cap = 0;
  const int32_t code =
      fn(reinterpret_cast<const uint8_t*>(input.data()), input.size(), &out, &len, &cap);
  Answer a{code, std::string(reinterpret_cast<const char*>(out), len)};
  if (cap != 0) std::free(out);
  return a;
}

uint8_t stl_off(void*) { return 0; }

// The host's subject tokens: the context is the token text, or null for none.
std::string g_oidc_host;
char* oidc_token(const char* host, void* context) {
  g_oidc_host = host;
  return context ? strdup(static_cast<const char*>(context)) : nullptr;
}
char kSubjectToken[] = "subject-token";

std::string pem_of_certificate(const std::vector<uint8_t>& der) {
  const std::string b64 = qv::encoding::base64_encode_nopad(der);
  std::string padded = b64 + std::string((4 - b64.size() % 4) % 4, '=');
  std::string out = "-----BEGIN CERTIFICATE-----\n";
  for (size_t i = 0; i < padded.size(); i += 64) out += padded.substr(i, 64) + "\n";
  return out + "-----END CERTIFICATE-----\n";
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string config_json(const std::string& secret, const std::string& workload) {
  return R"({"serviceAccountToken":"","programmingLanguage":"C","sdkVersion":"1.0.0",)"
         R"("integrationName":"e2e","integrationVersion":"1.0","requestLibraryName":"curl",)"
         R"("requestLibraryVersion":"8","os":"linux","osVersion":"6.1","architecture":"x86_64",)"
         R"("workloadDetails":{"customerManagedSecret":")" +
         secret + R"(","workloadUuid":")" + workload + R"("}})";
}

std::string invocation(const std::string& client, const std::string& name,
                       const std::string& parameters) {
  return R"({"invocation":{"clientId":)" + client + R"(,"parameters":{"name":")" + name +
         R"(","parameters":)" + parameters + "}}}";
}

class WorkloadE2e : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The machine of this process: the stand-ins' TLS authority and the
    // enclave's roots, set before the library builds its transport.
    dir_ = new qv::testing::TempDir();
    qv::platform::set_state_directory(dir_->path() / "machine");
    ASSERT_TRUE(qv::platform::add_tls_trust_anchor(read_file(StandInEnclaveServer::ca_file())));
    server_ = new StandInEnclaveServer();
    services_ = new WorkloadServices(server_->enclave());
    const auto trust = server_->enclave().trust_material();
    ASSERT_TRUE(qv::platform::set_machine_trust_text(
        "enclave-attestation-root-test.pem", pem_of_certificate(trust.attestation_root_test)));
    ASSERT_TRUE(qv::platform::set_machine_trust_text("enclave-release-root-test.pem",
                                                     trust.release_root_non_production));
    ASSERT_TRUE(qv::platform::set_machine_trust_text("enclave-transparency-log-key.pem",
                                                     trust.transparency_log_key));
    register_is_stl_v2_enabled(&stl_off, nullptr);
  }
  static void TearDownTestSuite() {
    unregister_host_callbacks();
    delete services_;
    delete server_;
    delete dir_;
  }
  void TearDown() override {
    server_->enclave().set_misbehaviour(Misbehaviour::kNone);
    services_->refuse_enclave = 0;
    services_->refuse_tokens = 0;
    register_oidc_token_fetcher(nullptr, nullptr);
  }

  static std::string host() {
    std::string base = server_->base_url();  // https://127.0.0.1:PORT/
    return base.substr(8, base.size() - 9);
  }
  static std::string secret() { return services_->customer_managed_secret(host()); }
  Answer create() { return call(init_client, config_json(secret(), services_->workload_id)); }

  static qv::testing::TempDir* dir_;
  static StandInEnclaveServer* server_;
  static WorkloadServices* services_;
};
qv::testing::TempDir* WorkloadE2e::dir_ = nullptr;
StandInEnclaveServer* WorkloadE2e::server_ = nullptr;
WorkloadServices* WorkloadE2e::services_ = nullptr;

TEST_F(WorkloadE2e, VariablesThroughTheExports) {
  services_->variables = {{"DB_PASSWORD", "s3cr\"et", true}, {"REGION", "eu-1", false}};
  register_oidc_token_fetcher(&oidc_token, kSubjectToken);
  const Answer made = create();
  ASSERT_EQ(made.code, 0) << made.text;
  EXPECT_EQ(g_oidc_host, host());

  const std::string get = invocation(made.text, "EnvironmentsGetVariables",
                                     R"({"environment_id":")" + services_->environment_id + "\"}");
  Answer a = call(invoke, get);
  ASSERT_EQ(a.code, 0) << a.text;
  EXPECT_EQ(a.text, R"({"variables":[{"name":"DB_PASSWORD","value":"s3cr\"et","masked":true},)"
                    R"({"name":"REGION","value":"eu-1","masked":false}]})");

  // The enclave refuses the token once: one exchange, one resend.
  const int exchanges = services_->exchanges;
  services_->refuse_enclave = 1;
  a = call(invoke, get);
  ASSERT_EQ(a.code, 0) << a.text;
  EXPECT_EQ(services_->exchanges, exchanges + 1);

  services_->variables.clear();
  a = call(invoke, get);
  EXPECT_EQ(a.text, R"({"variables":[]})");

  const struct {
    std::string name, parameters, answer;
  } failures[] = {
      {"VaultsList", "{}",
       R"({"name":"Internal","message":"invocation not supported for Quorvane API client"})"},
      {"EnvironmentsGetVariables", R"({"environment_id":"ENV"})",
       R"({"name":"Internal","message":"invalid environment UUID"})"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    a = call(invoke, invocation(made.text, f.name, f.parameters));
    EXPECT_EQ(a.code, -1);
    EXPECT_EQ(a.text, f.answer);
  }

  // A new client's session with an enclave that is not the one its release
  // promises gives nothing away.
  server_->enclave().set_misbehaviour(Misbehaviour::kWrongPcr);
  const Answer other = create();
  ASSERT_EQ(other.code, 0) << other.text;
  a = call(invoke, invocation(other.text, "EnvironmentsGetVariables",
                              R"({"environment_id":")" + services_->environment_id + "\"}"));
  EXPECT_EQ(a.code, -1);
  EXPECT_EQ(a.text, R"({"name":"ItemApi","message":"confidential computing request failed"})");
  EXPECT_EQ(call(release_client, other.text).code, 0);

  EXPECT_EQ(call(release_client, made.text).code, 0);
  EXPECT_EQ(call(invoke, get).text, R"({"name":"Internal","message":"invalid client id"})");
}

TEST_F(WorkloadE2e, CreationFailures) {
  const std::string prefix = R"({"name":"InvalidConfiguration","message":"invalid user input: )"
                             R"(encountered the following errors: )";
  // Without the host's subject tokens there is no workload client.
  Answer a = create();
  EXPECT_EQ(a.code, -1);
  EXPECT_EQ(a.text,
            prefix + R"(both oidc_fetcher and workload_details must be provided together"})");

  register_oidc_token_fetcher(&oidc_token, nullptr);
  a = create();
  EXPECT_EQ(a.text, R"({"name":"ItemApi","message":"OIDC token fetcher failed: )"
                    R"(the host returned no subject token"})");

  register_oidc_token_fetcher(&oidc_token, kSubjectToken);
  a = call(init_client, config_json("qvs_bm90IGpzb24", services_->workload_id));
  EXPECT_EQ(a.text, R"({"name":"CustomerManagedSecretParsing","message":"invalid customer managed )"
                    R"(secret: customer managed secret JSON deserialization failed"})");
}

}  // namespace
