/*
 * Trades a workload's OIDC token for an access token, keeps that token fresh, and uses it to read
 * the variables of an environment. create() runs the first exchange, and api_send_request and
 * send_sealed attach the current token to what they send. On a first unauthenticated answer both
 * hand the refused token to ensure_access_token, which replaces it under a mutex, and then try
 * once more. environments_get_variables chains the calls, each needing the one before: keyset,
 * configuration and client keys over the plain API, then a sealed payload over the enclave
 * session.
 */
#include "qv/cc_client/workload.h"

#include "qv/cc_client/enclave_payload.h"
#include "qv/cc_client/records.h"
#include "qv/crypto/keychain.h"
#include "qv/crypto/keyset.h"
#include "qv/json/json.h"

namespace qv::cc_client {

namespace {

using api_client::ApiClientError;

ApiClientError message(std::string text) {
  return api_client::api_client_error_from_message(std::move(text));
}

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }
// The view points into the given buffer, so that buffer must outlive whatever reads through the
// view.
std::string_view text_of(const Bytes& b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// ---- the token exchange's answer ----

// A google.protobuf.Duration in its JSON form: "-1.5s".
bool valid_duration(std::string_view s) {
  // One minus sign is dropped at most: "--1s" still has "-1" as its whole part and fails the digit
  // check.
  if (s.starts_with('-')) s.remove_prefix(1);
  if (!s.ends_with('s')) return false;
  s.remove_suffix(1);
  const std::size_t dot = s.find('.');
  // Without a dot the whole text lands here. "1.5s" gives "1" and "5", while "1.2.3s" splits at
  // the first dot and fails because "2.3" is not all digits.
  const std::string_view whole = s.substr(0, dot);
  const std::string_view frac =
      dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  // The empty test is needed because find_first_not_of on an empty view also returns npos, which
  // would let "s" or ".5s" through.
  auto digits = [](std::string_view d) {
    return !d.empty() && d.find_first_not_of("0123456789") == std::string_view::npos;
  };
  // Only the number of digits is bounded, leading zeros included; the value itself is not
  // computed.
  if (!digits(whole) || whole.size() > 12) return false;
  // Once there is a dot, one to nine digits must follow it, so "1.s" is refused while "1s" passes.
  return dot == std::string_view::npos || (digits(frac) && frac.size() <= 9);
}

// Field codec that checks a duration but keeps it as text. Null leaves the output as it was, which
// is nullopt in a fresh record. The two read overloads must accept the same inputs; the streaming
// one also adds the reader's position to its error.
struct DurationText {
  static json::Status read(json::Value& v, json::Mode, std::optional<std::string>& out) {
    if (v.is_null()) return {};
    if (!v.is_string())
      return tl::make_unexpected(json::invalid_type(json::describe(v), "a string"));
    if (!valid_duration(v.as_string()))
      return tl::make_unexpected(
          json::Error::data("invalid Duration string: " + std::string(v.as_string())));
    out = std::string(v.as_string());
    return {};
  }
  static json::Status read(json::Reader& r, std::optional<std::string>& out) {
    QV_ASSIGN_OR_RETURN(bool null, r.read_null());
    if (null) return {};
    QV_ASSIGN_OR_RETURN(std::string_view text, r.read_string());
    if (!valid_duration(text))
      return tl::make_unexpected(
          r.with_position(json::Error::data("invalid Duration string: " + std::string(text))));
    out = std::string(text);
    return {};
  }
  static void write(json::Writer& w, const std::optional<std::string>& v) {
    if (v)
      w.string(*v);
    else
      w.null();
  }
};

// expires_in is validated while parsing, yet the exchange hands back access_token alone. Renewal
// is driven by refused requests and not by this lifetime.
struct ExchangeTokenResponse {
  std::string access_token;
  std::string token_type;
  std::optional<std::string> expires_in;
};

const json::Record<ExchangeTokenResponse>& exchange_response() {
  // Built once on the first call, with the thread-safe initialisation of a local static, and
  // shared by reference afterwards.
  static const auto r = json::Record<ExchangeTokenResponse>("ExchangeTokenResponse")
                            .field("access_token", &ExchangeTokenResponse::access_token,
                                   {.presence = json::Presence::kDefault})
                            .field("token_type", &ExchangeTokenResponse::token_type,
                                   {.presence = json::Presence::kDefault})
                            .field<DurationText>("expires_in", &ExchangeTokenResponse::expires_in,
                                                 {.presence = json::Presence::kDefault});
  return r;
}

// ---- the answers of the credential broker and the identity directory ----

// A list read by one of the crypto component's reader steps.
template <class T, json::Result<std::vector<T>> (*Read)(json::Reader&)>
struct ListBy {
  // The list readers accept only a json::Reader, so a parsed value is turned back into text first.
  // Positions in errors then refer to that new text and not to the original body.
  static json::Status read(json::Value& v, json::Mode, std::vector<T>& out) {
    const std::string text = json::to_json(v);
    json::Reader r(text);
    QV_ASSIGN_OR_RETURN(out, Read(r));
    return {};
  }
  static json::Status read(json::Reader& r, std::vector<T>& out) {
    QV_ASSIGN_OR_RETURN(out, Read(r));
    return {};
  }
  // Writes nothing: the two records that use this codec are only read here.
  static void write(json::Writer&, const std::vector<T>&) {}
};
using KeysetList = ListBy<crypto::WorkloadKeysetEntry, crypto::read_workload_keyset_list>;
using AccessorList = ListBy<crypto::Accessor, crypto::read_client_key_accessor>;

struct WorkloadKeyset {
  std::vector<crypto::WorkloadKeysetEntry> keysets;
};

const json::Record<WorkloadKeyset>& workload_keyset() {
  static const auto r = json::Record<WorkloadKeyset>("WorkloadKeyset")
                            .field<KeysetList>("keysets", &WorkloadKeyset::keysets,
                                               {.presence = json::Presence::kDefault});
  return r;
}

struct GetClientKeysResponse {
  std::vector<crypto::Accessor> client_keys;
};

const json::Record<GetClientKeysResponse>& client_keys_response() {
  // client_keys is declared without a presence option, unlike keysets above, so the record's own
  // default rule applies to it.
  static const auto r =
      json::Record<GetClientKeysResponse>("GetClientKeysResponse")
          .field<AccessorList>("client_keys", &GetClientKeysResponse::client_keys);
  return r;
}

// Parses a body that must hold one T and nothing else. The reader works on a view of the body, and
// finish() runs after the record so that leftover text becomes an error instead of being ignored.
template <class T, class D>
json::Result<T> read_whole(const D& description, const Bytes& body) {
  json::Reader r(text_of(body));
  T out{};
  QV_TRY(description.read(r, out));
  QV_TRY(r.finish());
  return out;
}

// The comparison is case-sensitive: "get" is refused.
bool method_allowed(std::string_view m) {
  return m == "GET" || m == "POST" || m == "PUT" || m == "DELETE" || m == "PATCH";
}
bool body_allowed(std::string_view m) { return m == "POST" || m == "PUT" || m == "PATCH"; }

// An id that goes into a path unescaped must not change the path's shape.
bool safe_path_id(std::string_view id) {
  // '?' and '#' would end the path, a slash would add a segment, and '%' could bring in an escaped
  // one such as "%2F". Two dots in a row are refused wherever they stand, even in "a..b", while a
  // single dot passes.
  return !id.empty() && id.find_first_of("/?#%\\") == std::string_view::npos &&
         id.find("..") == std::string_view::npos;
}

}  // namespace

// Posts the OIDC token with the workload's full name and returns the access token from the answer.
// A transport failure, a status outside 2xx and an unreadable body each become a different kind of
// AuthnTokenError, so callers can tell them apart. Nothing is stored here; both callers put the
// token into the client themselves.
Result<std::string, ApiClientError> authn_token_exchange(
    http_fetcher::HttpFetcher& fetcher, const url::Url& base_url, std::string_view host,
    std::string_view account_id, std::string_view workload_id, OidcTokenFetcher& oidc) {
  using E = api_client::AuthnTokenError;
  // A failed OIDC fetch returns from here, before any request is built.
  QV_ASSIGN_OR_RETURN(std::string subject, oidc.fetch_token(host));
  const std::string workload = "//" + std::string(host) + "/accounts/" + std::string(account_id) +
                               "/workloads/" + std::string(workload_id);
  std::string body;
  {
    // The inner block ends the writer's life before body is used.
    json::Writer w(body);
    w.begin_object();
    if (!workload.empty()) {
      w.key("workload");
      w.string(workload);
    }
    // An empty token is left out of the object instead of being sent as "", which in protobuf's
    // JSON form means the same thing.
    if (!subject.empty()) {
      w.key("subject_token");
      w.string(subject);
    }
    w.end_object();
  }
  // This must stay below the writer, which needs the token intact to copy it into body.
  secure_wipe(subject.data(), subject.size());
  std::string url = base_url.href();
  // Joins with exactly one added slash when needed: a base ending in "/v" becomes "/v/", and one
  // already ending in a slash is left alone.
  if (url.empty() || url.back() != '/') url += '/';
  url += "quorvane.authntoken.v1beta1.AuthTokenService/ExchangeToken";
  http_fetcher::HeaderMap headers;
  headers.insert_or_assign("Content-Type", "application/json");
  // The Connect protocol uses this header to mark its version on unary calls.
  headers.insert_or_assign("Connect-Protocol-Version", "1");
  auto response = fetcher.fetch(url, "POST", std::move(headers), bytes_of(body));
  secure_wipe(body.data(), body.size());
  if (!response)
    return tl::make_unexpected(
        api_client::authn_token_status_error({E::Kind::kFetch, {}, response.error(), 0}));
  // Redirect statuses count as failures too; the body of such an answer is not read.
  if (response->status < 200 || response->status > 299)
    return tl::make_unexpected(
        api_client::authn_token_status_error({E::Kind::kStatus, {}, {}, response->status}));
  auto read = read_whole<ExchangeTokenResponse>(exchange_response(), response->body);
  // Wiped before the result is examined, so the success and failure paths are both covered. The
  // parsed record owns its strings and does not depend on this buffer.
  secure_wipe(response->body.data(), response->body.size());
  if (!read)
    return tl::make_unexpected(
        api_client::authn_token_status_error({E::Kind::kClient, read.error().to_string(), {}, 0}));
  return std::move(read->access_token);
}

// api_ reads options_.fetcher, so options_ must be declared before api_ in the class. base is
// copied into api_ first and moved into the session manager only afterwards, and the body uses
// options_ because the parameter has been moved from.
WorkloadApiClient::WorkloadApiClient(WorkloadClientOptions options, url::Url base)
    : options_(std::move(options)), api_(base, options_.fetcher) {
  sessions_ = std::make_unique<SessionManager>(
      SessionOptions{std::move(base), options_.fetcher, options_.trust, options_.clock});
}

// Returns a client only after a first successful exchange, so callers start with a token already
// set. A host that gives no parsable URL fails before any network traffic.
Result<std::shared_ptr<WorkloadApiClient>, ApiClientError> WorkloadApiClient::create(
    WorkloadClientOptions options) {
  auto base = url::parse(api_client::api_base_url_from_host(options.host));
  if (!base)
    return tl::make_unexpected(
        message("parsing base URL: " + std::string(url::to_text(base.error().kind))));
  std::shared_ptr<WorkloadApiClient> client(new WorkloadApiClient(std::move(options), *base));
  QV_ASSIGN_OR_RETURN(std::string token,
                      authn_token_exchange(*client->options_.fetcher, client->api_.base_url(),
                                           client->options_.host, client->options_.account_id,
                                           client->options_.workload_id, *client->options_.oidc));
  // Counts exchanges that succeeded; a failed one has already returned above.
  ++client->exchanges_;
  client->api_.set_access_token(std::move(token));
  return client;
}

// Replaces the token the caller saw refused. Suppose two threads are both refused with token A:
// the first takes the lock and stores B, and the second then finds B instead of A and returns
// without a second exchange. If the exchange fails, the old token stays, and the next waiter tries
// for itself.
Status<ApiClientError> WorkloadApiClient::ensure_access_token(const std::string& refused) {
  std::unique_lock<std::mutex> lock(refresh_, std::try_to_lock);
  if (!lock.owns_lock()) lock.lock();  // another refresh runs: wait for it
  // This comparison has to come after the lock is held; made earlier, it could miss a refresh
  // still under way and cause another exchange.
  if (access_token() != refused) return {};
  QV_ASSIGN_OR_RETURN(
      std::string token,
      authn_token_exchange(*options_.fetcher, api_.base_url(), options_.host, options_.account_id,
                           options_.workload_id, *options_.oidc));
  ++exchanges_;
  api_.set_access_token(std::move(token));
  return {};
}

// Sends a request over the plain API and returns the body of a successful answer. Method and body
// are checked before the first send, so a request that breaks the rules costs no traffic.
Result<Bytes, ApiClientError> api_send_request(WorkloadApiClient& client,
                                               http_fetcher::HttpRequest request) {
  const std::string url = http_fetcher::build_request_url(client.base_url().href(),
                                                          request.path_segments, request.query);
  if (!method_allowed(request.method))
    return tl::make_unexpected(message("unsupported http method"));
  // An empty body is fine with any allowed method; a filled one is refused for GET and DELETE.
  if (!request.body.empty() && !body_allowed(request.method))
    return tl::make_unexpected(message("request body unsupported for http method"));
  // The loop has no condition because the second pass always returns, with either a body or an
  // error.
  for (int attempt = 0;; ++attempt) {
    const std::string token = client.access_token();
    // Each attempt starts from a fresh copy, since the map is moved into fetch and the retry must
    // carry the new token instead of the old one.
    http_fetcher::HeaderMap headers = request.headers;
    api_client::api_request_add_bearer_authorization(headers, token);
    auto response =
        client.options().fetcher->fetch(url, request.method, std::move(headers),
                                        body_allowed(request.method) ? request.body : Bytes{});
    if (!response) return tl::make_unexpected(api_client::injected_fetch_error_2(response.error()));
    auto status = api_client::api_status_to_error(response->status);
    if (status) return std::move(response->body);
    // Only an unauthenticated answer on the first attempt is retried; a second one is returned as
    // the error.
    if (!status.error().is(api_client::HttpStatusKind::kUnauthenticated) || attempt == 1)
      return tl::make_unexpected(status.error());
    // Passes the token this attempt really used. Reading the current token again could hide that
    // another thread has already replaced it.
    QV_TRY(client.ensure_access_token(token));
  }
}

namespace {

// The variables request through the enclave session, with the sender's
// rules: the bearer token, the status mapping and one refresh after a 401.
Result<SecretBuffer, ApiClientError> send_sealed(WorkloadApiClient& client,
                                                 const std::string& target,
                                                 const http_fetcher::HeaderMap& own_headers,
                                                 const Bytes& body) {
  // Follows the loop of api_send_request, but through cc_request. A failure of the session itself
  // returns at once from the macro; only a status inside the answer can lead to the retry.
  for (int attempt = 0;; ++attempt) {
    const std::string token = client.access_token();
    http_fetcher::HeaderMap headers = own_headers;
    api_client::api_request_add_bearer_authorization(headers, token);
    QV_ASSIGN_OR_RETURN(CcResponse response,
                        cc_request(client.sessions(), "POST", target, headers, body));
    auto status = api_client::api_status_to_error(response.status);
    if (status) return std::move(response.body);
    if (!status.error().is(api_client::HttpStatusKind::kUnauthenticated) || attempt == 1)
      return tl::make_unexpected(status.error());
    QV_TRY(client.ensure_access_token(token));
  }
}

}  // namespace

// Runs the numbered steps in order and stops at the first failure. Request and parsing errors are
// wrapped as item_api, a keyset that does not open has its own kind, and the checks made here on
// ids and empty lists are internal errors.
Result<std::vector<sdk::EnvironmentVariable>, sdk::SdkError> environments_get_variables(
    WorkloadApiClient& client, const crypto::SymmetricKey& customer_managed_key,
    std::string_view environment_id) {
  auto item_api = [](const ApiClientError& e) {
    return tl::make_unexpected(sdk::SdkError::item_api(e));
  };
  const WorkloadClientOptions& o = client.options();
  // 1-3: the workload keyset.
  std::string keyset_body;
  {
    json::Writer w(keyset_body);
    w.begin_object();
    w.key("path");
    // This path is relative, without the "//host/" prefix that the token exchange puts before the
    // same account and workload.
    w.string("accounts/" + o.account_id + "/workloads/" + o.workload_id);
    w.end_object();
  }
  http_fetcher::HttpRequest keyset_request =
      http_fetcher::HttpRequest(
          "POST", {"identitydirectory.v1alpha1.MachineIdentityService", "GetWorkloadKeyset"})
          .with_headers({{"Content-Type", "application/json"}, {"Connect-Protocol-Version", "1"}})
          .with_body(bytes_of(keyset_body));
  auto keyset_answer = api_send_request(client, std::move(keyset_request));
  if (!keyset_answer) return item_api(keyset_answer.error());
  auto keysets = read_whole<WorkloadKeyset>(workload_keyset(), *keyset_answer);
  if (!keysets)
    return item_api(message("deserializing keyset response: " + keysets.error().to_string()));
  auto opened = crypto::decrypt_workload_keyset(keysets->keysets, customer_managed_key);
  if (!opened)
    return tl::make_unexpected(sdk::SdkError::workload_keyset_decryption(opened.error()));
  // The reference points into opened, which must stay alive until the payload is built. The name
  // also hides the record description function workload_keyset() from here on, so the parse above
  // has to stay above.
  const crypto::DecryptedKeyset& workload_keyset = (*opened)[1];
  // 4: the environment id.
  const bool valid_id = environment_id.size() == 26 &&
                        environment_id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") ==
                            std::string_view::npos;
  // The id must be exactly 26 lowercase letters or digits. As the check follows the keyset steps,
  // a keyset failure is reported in preference to a bad id.
  if (!valid_id) return tl::make_unexpected(sdk::SdkError::internal("invalid environment UUID"));
  // 5, 6: the configuration.
  auto configs_answer = api_send_request(
      client, http_fetcher::HttpRequest("GET", {"credential-broker", "v1alpha1", "configurations"})
                  .with_query({{"capability", "environment-variables"},
                               {"environment_uuid", std::string(environment_id)}}));
  if (!configs_answer) return item_api(configs_answer.error());
  auto configs = read_whole<ListConfigurationsResponse>(
      json::description_of<ListConfigurationsResponse>(), *configs_answer);
  if (!configs)
    return item_api(message("when deserializing response: " + configs.error().to_string()));
  // An empty list must be caught before front() is called on it; when there are several
  // configurations, the first is used.
  if (configs->configurations.empty())
    return tl::make_unexpected(
        sdk::SdkError::internal("no credential broker configuration found for environment"));
  const std::string config_id(configs->configurations.front().id.view());
  // The id goes into the enclave route as it is: it must stay one segment.
  if (!safe_path_id(config_id))
    return tl::make_unexpected(
        sdk::SdkError::internal("invalid credential broker configuration id"));
  // 7, 8: the client keys and the payload.
  auto keys_answer = api_send_request(
      client, http_fetcher::HttpRequest("GET", {"credential-broker", "v1alpha1", "configurations",
                                                config_id, "client-keys"}));
  if (!keys_answer) return item_api(keys_answer.error());
  auto keys = read_whole<GetClientKeysResponse>(client_keys_response(), *keys_answer);
  if (!keys) return item_api(message("when deserializing response: " + keys.error().to_string()));
  std::vector<crypto::Envelope> envelopes;
  // Moves the envelopes out, leaving the accessors in keys without them. The order is kept, which
  // matters because the payload builder goes by the first envelope that matches.
  for (crypto::Accessor& a : keys->client_keys) envelopes.push_back(std::move(a.enc_client_key));
  QV_ASSIGN_OR_RETURN(std::string payload, build_enclave_payload(envelopes, workload_keyset));
  // 9-11: the variables over the session.
  std::string body;
  {
    json::Writer w(body);
    w.begin_object();
    w.key("payload");
    w.string(payload);
    w.end_object();
  }
  // Joined by plain concatenation with no escaping: the id "c1" gives a route ending in
  // "environment-variables/c1:get-variables". This is why the id was checked above.
  const std::string target = "/credential-broker-enclave/api/v1alpha1/environment-variables/" +
                             config_id + ":get-variables";
  http_fetcher::HeaderMap headers;
  headers.insert_or_assign("Content-Type", "application/json");
  auto answer = send_sealed(client, target, headers, bytes_of(body));
  if (!answer) return item_api(answer.error());
  // Reads straight from the secret buffer, so answer must outlive the parse. read_whole takes
  // Bytes, which is why its two steps are repeated here.
  json::Reader r(answer->view());
  sdk::GetEnvironmentVariablesResponse vars;
  auto read = json::Codec<sdk::GetEnvironmentVariablesResponse>::read(r, vars);
  // Runs only after a good read, so the first error is the one reported.
  if (read) read = r.finish();
  if (!read)
    return item_api(message("when deserializing cc response: " + read.error().to_string()));
  return std::move(vars.variables);
}

}  // namespace qv::cc_client
