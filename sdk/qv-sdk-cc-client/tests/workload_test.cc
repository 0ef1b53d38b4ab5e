// The workload client end to end against the stand-in services and
// enclave: the token exchange, the sender's rules, and EnvironmentsGetVariables.
#include "qv/cc_client/workload.h"

#include <gtest/gtest.h>

#include "qv/stand_in_enclave/workload_services.h"

namespace qv::cc_client {
namespace {

using stand_in_enclave::StandInEnclave;
using stand_in_enclave::WorkloadServices;

// A token source that answers with a fixed token, or with an error once fail is set. It counts its
// calls and keeps the host it was last asked for, which lets a test check the host and port that
// the client passes on.
struct FixedOidc final : OidcTokenFetcher {
  std::string token = "subject-token";
  bool fail = false;
  int calls = 0;
  Result<std::string, api_client::ApiClientError> fetch_token(std::string_view host) override {
    ++calls;
    last_host = std::string(host);
    if (fail)
      return tl::make_unexpected(
          api_client::ApiClientError{api_client::ApiClientErrorKind::kOidc, "no token"});
    return token;
  }
  std::string last_host;
};

// Records what goes out and hands it to the stand-in.
struct Recorder final : http_fetcher::HttpFetcher {
  // Held by reference, so the enclave must outlive the recorder. World declares the enclave first,
  // and the tests create their clients after the World, so the clients are destroyed before it.
  StandInEnclave& enclave;
  // Requests in the order sent, including those that are answered with an error. Tests use its
  // size to prove that nothing was sent or that nothing was retried.
  std::vector<stand_in_enclave::StandInRequest> seen;
  // Once set it answers every later request, until a test replaces it.
  std::optional<http_fetcher::HttpResponse> canned;  // answers instead of the stand-in
  explicit Recorder(StandInEnclave& e) : enclave(e) {}
  Result<http_fetcher::HttpResponse, http_fetcher::FetchError> fetch(
      std::string_view url, std::string method, http_fetcher::HeaderMap headers,
      std::vector<std::uint8_t> body) override {
    stand_in_enclave::StandInRequest r{std::move(method), std::string(url), std::move(headers),
                                       std::move(body)};
    // Stored as a copy before any answer is made, so the record is complete even if the answer is
    // a failure.
    seen.push_back(r);
    if (canned) return *canned;
    return enclave.handle(r);
  }
};

// One set of services, enclave, transport and token source for one test. The order of the members
// matters, since the services and the recorder are built from the enclave above them. The
// transport and the token source are shared pointers, so a test can still change or inspect them
// after a client has taken them.
struct World {
  StandInEnclave enclave{{}};
  WorkloadServices services{enclave};
  std::shared_ptr<Recorder> transport = std::make_shared<Recorder>(enclave);
  std::shared_ptr<FixedOidc> oidc = std::make_shared<FixedOidc>();
  // The host is given with its port, and the trust material is that of this World's enclave, so
  // sessions verify by default.
  WorkloadClientOptions options() {
    return {"127.0.0.1:8443",         transport, services.account_id, services.workload_id, oidc,
            enclave.trust_material(), {}};
  }
};

std::string body_text(const stand_in_enclave::StandInRequest& r) {
  return std::string(r.body.begin(), r.body.end());
}

TEST(Workload, TokenExchangeRequest) {
  World w;
  auto client = WorkloadApiClient::create(w.options());
  ASSERT_TRUE(client.has_value()) << api_client::to_text(client.error());
  // Creating the client already performs the token exchange, so one request has gone out before
  // the first call.
  ASSERT_EQ(w.transport->seen.size(), 1u);
  const auto& r = w.transport->seen[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.url,
            "https://127.0.0.1:8443/quorvane.authntoken.v1beta1.AuthTokenService/ExchangeToken");
  // The workload is named by a full resource name that starts with the host and port. The subject
  // token is the one the token source returned.
  EXPECT_EQ(body_text(r), R"({"workload":"//127.0.0.1:8443/accounts/)" + w.services.account_id +
                              "/workloads/" + w.services.workload_id +
                              R"(","subject_token":"subject-token"})");
  EXPECT_EQ(r.headers.at("Content-Type"), "application/json");
  EXPECT_EQ(r.headers.at("Connect-Protocol-Version"), "1");
  // No access token exists yet at this point; the exchange is what obtains it.
  EXPECT_FALSE(r.headers.contains("Authorization"));
  EXPECT_EQ(w.oidc->last_host, "127.0.0.1:8443");
  EXPECT_EQ((*client)->access_token(), "access-token-1");
}

TEST(Workload, TokenExchangeAnswers) {
  // A leading equals sign marks success and the rest is the expected token, so a lone sign means
  // success with an empty token. That is the result for the misspelt accessToken, which is skipped
  // as an unknown key, and for an empty object. In the array form later elements may be left out,
  // but a fourth is refused. The duration must be a string that ends in s: "1.5s" and "-1s" pass,
  // while the number 3600 and the string "3600" do not.
  const struct {
    std::uint16_t status;
    std::string body;
    std::string result;  // "=token" or the error text
  } cases[] = {
      {200, R"({"access_token":"t","token_type":"Bearer","expires_in":"3600s"})", "=t"},
      {200, R"({"access_token":"t","expires_in":null})", "=t"},
      {200, R"({"access_token":"t","expires_in":"1.5s","x":[1]})", "=t"},
      {200, R"({"access_token":"t","expires_in":"-1s"})", "=t"},
      {200, R"({"accessToken":"t"})", "="},
      {200, "{}", "="},
      {200, R"(["t","Bearer","60s"])", "=t"},
      {200, R"(["t"])", "=t"},
      {200, R"(["t","Bearer","60s",1])",
       "authn token client: trailing characters at line 1 column 21"},
      {200, R"({"access_token":"t","expires_in":3600})",
       "authn token client: invalid type: integer `3600`, expected a string at line 1 column 37"},
      {200, R"({"access_token":"t","expires_in":"3600"})",
       "authn token client: invalid Duration string: 3600 at line 1 column 39"},
      {200, R"({"access_token":"t","access_token":"u"})",
       "authn token client: duplicate field `access_token` at line 1 column 34"},
      {200, "", "authn token client: EOF while parsing a value at line 1 column 0"},
      {401, "{}", "authn token service returned status 401"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    World w;
    // The canned answer has to be in place before create, because create sends the exchange.
    w.transport->canned =
        http_fetcher::HttpResponse{c.status, {}, Bytes(c.body.begin(), c.body.end())};
    auto client = WorkloadApiClient::create(w.options());
    if (c.result.starts_with("=")) {
      ASSERT_TRUE(client.has_value()) << api_client::to_text(client.error());
      EXPECT_EQ((*client)->access_token(), c.result.substr(1));
    } else {
      ASSERT_FALSE(client.has_value());
      EXPECT_EQ(api_client::to_text(client.error()), c.result);
    }
    EXPECT_EQ(w.transport->seen.size(), 1u);  // never retried
  }
  World w;
  // With no subject token there is nothing to exchange, so the failure is reported with a prefix
  // and the transport stays untouched.
  w.oidc->fail = true;
  auto client = WorkloadApiClient::create(w.options());
  ASSERT_FALSE(client.has_value());
  EXPECT_EQ(api_client::to_text(client.error()), "OIDC token fetcher failed: no token");
  EXPECT_TRUE(w.transport->seen.empty());
}

TEST(Workload, SenderRules) {
  World w;
  auto client = *WorkloadApiClient::create(w.options());
  using http_fetcher::HttpRequest;
  // Sends through the one client shared by the whole test. Token numbers and exchange counts
  // therefore build up from block to block, and moving a block changes the values expected after
  // it.
  auto send = [&](HttpRequest r) { return api_send_request(*client, std::move(r)); };
  // Both refusals, the unsupported method and the body on a GET, come before anything is sent. The
  // count checked below is still 1.
  EXPECT_EQ(api_client::to_text(send(HttpRequest("HEAD", {"credential-broker"})).error()),
            "unsupported http method");
  EXPECT_EQ(
      api_client::to_text(send(HttpRequest("GET", {"credential-broker"}).with_body({1})).error()),
      "request body unsupported for http method");
  EXPECT_EQ(w.transport->seen.size(), 1u);  // only the exchange
  // The client's bearer value replaces the caller's.
  auto ok = send(HttpRequest("GET", {"credential-broker", "v1alpha1", "configurations"})
                     .with_headers({{"authorization", "Bearer mine"}}));
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(w.transport->seen.back().headers.at("Authorization"), "Bearer access-token-1");
  // One 401: a refresh and one resend with the new token.
  w.services.refuse_tokens = 1;
  ok = send(HttpRequest("GET", {"credential-broker", "v1alpha1", "configurations"}));
  ASSERT_TRUE(ok.has_value()) << api_client::to_text(ok.error());
  EXPECT_EQ(w.services.exchanges, 2);
  EXPECT_EQ(w.transport->seen.back().headers.at("Authorization"), "Bearer access-token-2");
  // Two 401s: the second is final.
  w.services.refuse_tokens = 2;
  // The first 401 leads to the third exchange and a resend. The second 401 ends the request, so
  // the count stops at 3 and does not reach 4.
  auto refused = send(HttpRequest("GET", {"credential-broker", "v1alpha1", "configurations"}));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(api_client::to_text(refused.error()), "you are not authenticated");
  EXPECT_EQ(w.services.exchanges, 3);
  // Statuses map without retries.
  for (auto [status, text] : std::vector<std::pair<std::uint16_t, std::string>>{
           {400, "bad request"},
           {404, "resource not found"},
           {429, "rate limit exceeded"},
           {500, "internal server error"},
           {503, "unexpected status code in response: 503"},
           {300, "unexpected status code in response: 300"}}) {
    w.transport->canned = http_fetcher::HttpResponse{status, {}, {}};
    // The count is taken before each send because the record keeps growing over the whole test.
    // Exactly one more entry means that the status was not retried, not even 429 or 503.
    const std::size_t before = w.transport->seen.size();
    auto r = send(HttpRequest("GET", {"x"}));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(api_client::to_text(r.error()), text);
    EXPECT_EQ(w.transport->seen.size(), before + 1);
  }
  // 299 counts as success and 300, tested above, does not, so the range ends just below 300. The
  // body comes back as raw bytes without any parsing.
  w.transport->canned = http_fetcher::HttpResponse{299, {}, {7}};
  EXPECT_EQ(*send(HttpRequest("GET", {"x"})), Bytes{7});
}

TEST(Workload, EnvironmentVariablesEndToEnd) {
  World w;
  // The third value of each variable is its masked flag, which must come back unchanged beside the
  // name and value.
  w.services.variables = {{"DB_PASSWORD", "s3cret", true}, {"MODE", "prod", false}};
  auto client = *WorkloadApiClient::create(w.options());
  auto vars = environments_get_variables(*client, w.services.customer_managed_key(),
                                         w.services.environment_id);
  ASSERT_TRUE(vars.has_value()) << vars.error().message();
  ASSERT_EQ(vars->size(), 2u);
  EXPECT_EQ((*vars)[0].name, "DB_PASSWORD");
  EXPECT_EQ((*vars)[0].value.view(), "s3cret");
  EXPECT_TRUE((*vars)[0].masked);
  EXPECT_EQ((*vars)[1].value.view(), "prod");
  const std::string c = w.services.config_id;
  // The order is part of the contract. The token comes first, then the workload's keyset, then the
  // configuration found by capability and environment, then that configuration's client keys, and
  // last the sealed call, which needs the id from the listing. The ENCLAVE prefix marks a request
  // that arrived through the enclave and not directly.
  const std::vector<std::string> expected = {
      "POST /quorvane.authntoken.v1beta1.AuthTokenService/ExchangeToken",
      "POST /identitydirectory.v1alpha1.MachineIdentityService/GetWorkloadKeyset",
      "GET "
      "/credential-broker/v1alpha1/"
      "configurations?capability=environment-variables&environment_uuid=" +
          w.services.environment_id,
      "GET /credential-broker/v1alpha1/configurations/" + c + "/client-keys",
      "ENCLAVE /credential-broker-enclave/api/v1alpha1/environment-variables/" + c +
          ":get-variables",
  };
  EXPECT_EQ(w.services.targets, expected);
  // The sealed request carried the bearer token beside the session id.
  const auto& sealed = w.transport->seen.back();
  EXPECT_EQ(sealed.headers.at("Authorization"), "Bearer access-token-1");
  EXPECT_TRUE(sealed.headers.contains("enclave-session-uuid"));
  // The keyset request's body.
  EXPECT_EQ(body_text(w.transport->seen[1]), R"({"path":"accounts/)" + w.services.account_id +
                                                 "/workloads/" + w.services.workload_id + "\"}");
}

TEST(Workload, EnvironmentVariablesFailures) {
  {
    World w;
    auto client = *WorkloadApiClient::create(w.options());
    // The first two ids are one character short of 26 and one over. The third has 26 characters
    // but begins with a capital letter, so length and alphabet are checked separately.
    for (std::string id :
         {std::string(25, 'a'), std::string(27, 'a'), std::string("Envabcdefghijklmnopqrstuvw")}) {
      auto r = environments_get_variables(*client, w.services.customer_managed_key(), id);
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().message(), "invalid environment UUID");
    }
    // The keyset request is made (and its failure reported) before the id check.
    const auto wrong_cmk =
        crypto::SymmetricKey::from_raw(crypto::JwkAlg::kA256Gcm, crypto::Kid::from_str("other"),
                                       std::vector<std::uint8_t>(32, 1))
            .value();
    auto r = environments_get_variables(*client, wrong_cmk, "bad");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), sdk::SdkErrorKind::kWorkloadKeysetDecryption);
  }
  {
    // The enclave answers 401 once: one refresh and one resend over the
    // same session; twice: "you are not authenticated".
    World w;
    w.services.variables = {{"A", "1", false}};
    auto client = *WorkloadApiClient::create(w.options());
    // This 401 comes from inside the enclave, so it concerns the token and not the session. The
    // count of sessions must stay at 1 while the count of exchanges rises to 2.
    w.services.refuse_enclave = 1;
    auto r = environments_get_variables(*client, w.services.customer_managed_key(),
                                        w.services.environment_id);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(w.services.exchanges, 2);
    EXPECT_EQ(w.enclave.sessions_created(), 1);
    EXPECT_EQ(w.transport->seen.back().headers.at("Authorization"), "Bearer access-token-2");
    // The second call uses the same client. Its one refresh does not help, and the caller gets the
    // same text as for a plain request refused twice.
    w.services.refuse_enclave = 2;
    r = environments_get_variables(*client, w.services.customer_managed_key(),
                                   w.services.environment_id);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "you are not authenticated");
  }
  {
    // An enclave that cannot be attested: the request's one fixed message.
    World w;
    auto client = *WorkloadApiClient::create(w.options());
    // Set after the client exists and still noticed, because the session is first established when
    // a sealed request needs it. The exchange and the plain requests before it succeed.
    w.enclave.set_misbehaviour(stand_in_enclave::Misbehaviour::kBadSignature);
    auto r = environments_get_variables(*client, w.services.customer_managed_key(),
                                        w.services.environment_id);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), sdk::SdkErrorKind::kItemApi);
    // The bad signature is not named in the message; the caller sees only the fixed text and the
    // kind kItemApi.
    EXPECT_EQ(r.error().message(), "confidential computing request failed");
  }
  {
    // A configuration id that would change the enclave route is refused.
    World w;
    // The id is placed in the path just before :get-variables. This one would give
    // environment-variables/cfg/../admin:get-variables, which resolves to another route, so the
    // client has to check an id even though it came from the listing.
    w.services.config_id = "cfg/../admin";
    auto client = *WorkloadApiClient::create(w.options());
    auto r = environments_get_variables(*client, w.services.customer_managed_key(),
                                        w.services.environment_id);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "invalid credential broker configuration id");
  }
}

}  // namespace
}  // namespace qv::cc_client
