/*
 * Answers the token exchange, the workload keysets, the broker's configurations and client keys,
 * and the enclave's variables route, all from one set of test keys. The constructor installs two
 * callbacks in the enclave: one for plain routes, which check a bearer token, and one for requests
 * that arrive through a session. The keys link the steps: the customer managed key opens the
 * provider keyset, that one the workload keyset, and that one the client key, with which the
 * variables request must be sealed.
 */
#include "qv/stand_in_enclave/workload_services.h"

#include <mutex>

#include "qv/crypto/asymmetric.h"
#include "qv/crypto/envelope.h"
#include "qv/crypto/purpose_keys.h"
#include "qv/crypto_fixtures/key_hierarchy.h"
#include "qv/encoding/encoding.h"
#include "qv/json/json.h"

namespace qv::stand_in_enclave {

namespace {

http_fetcher::HttpResponse json_answer(std::uint16_t status, const std::string& body) {
  http_fetcher::HttpResponse r;
  r.status = status;
  r.headers = {{"content-type", "application/json"}};
  r.body.assign(body.begin(), body.end());
  return r;
}

std::string path_and_query(const std::string& url) {
  const std::size_t scheme = url.find("://");
  const std::size_t slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return slash == std::string::npos ? "/" : url.substr(slash);
}

// Used for the key, in the rewritten provider keyset and in the path of the customer managed
// secret. The literal in GetWorkloadKeyset has to change with it.
constexpr std::string_view kCmkId = "cmk-workload";
constexpr std::uint8_t kCmkFill = 0x5a;

// Fills all 32 bytes with one value, so the key is the same in each run.
crypto::SymmetricKey key_of(std::string_view kid, std::uint8_t fill) {
  const std::vector<std::uint8_t> raw(32, fill);
  return crypto::SymmetricKey::from_raw(crypto::JwkAlg::kA256Gcm, crypto::Kid::from_str(kid), raw)
      .value();
}

// Reads one LEB128-prefixed field of a credential-broker message.
std::optional<std::vector<std::uint8_t>> leb_field(const std::vector<std::uint8_t>& b,
                                                   std::size_t& at) {
  std::uint64_t len = 0;
  // At most five length bytes are read, seven bits each, lowest first: 0xAC 0x02 is 44 + (2 << 7)
  // = 300. If the fifth still has its top bit set, the field is refused.
  for (int shift = 0; shift < 35; shift += 7) {
    if (at >= b.size()) return std::nullopt;
    const std::uint8_t byte = b[at++];
    len |= std::uint64_t{byte & 0x7fu} << shift;
    if (!(byte & 0x80)) {
      // Compares with the bytes that are left instead of adding len to at, so a huge length can't
      // overflow. at is never past the end here, so the subtraction can't wrap.
      if (len > b.size() - at) return std::nullopt;
      std::vector<std::uint8_t> out(b.begin() + static_cast<long>(at),
                                    b.begin() + static_cast<long>(at + len));
      at += len;
      return out;
    }
  }
  return std::nullopt;
}

}  // namespace

// cmk must stay ahead of hierarchy, which is built from it.
struct WorkloadServices::Impl {
  crypto::SymmetricKey cmk = key_of(kCmkId, kCmkFill);
  crypto_fixtures::KeyHierarchy hierarchy{cmk};
  std::string provider, workload;
  crypto::SymmetricKey client_key = key_of("QV_RESOURCE_KEY_CLIENT_KEY_stand-in-client-key", 0x33);
  std::mutex mutex;
  // Names the one valid token. It is raised before the token is sent, so the first exchange hands
  // out "access-token-1".
  int token_serial = 0;
  std::string token() const { return "access-token-" + std::to_string(token_serial); }
};

// Both callbacks capture this and stay installed in the enclave, so this object must live for as
// long as the enclave receives requests.
WorkloadServices::WorkloadServices(StandInEnclave& enclave) : impl_(std::make_unique<Impl>()) {
  Impl& im = *impl_;
  im.provider = im.hierarchy.add_keyset("mp", {.signing_key = false});
  im.workload = im.hierarchy.add_keyset(im.provider, {.signing_key = false});

  enclave.set_routes([this](const StandInRequest& r) -> std::optional<http_fetcher::HttpResponse> {
    Impl& im = *impl_;
    std::lock_guard<std::mutex> lock(im.mutex);
    const std::string target = path_and_query(r.url);
    const std::string path = target.substr(0, target.find('?'));
    const bool known = path == "/quorvane.authntoken.v1beta1.AuthTokenService/ExchangeToken" ||
                       path.starts_with("/identitydirectory.") ||
                       path.starts_with("/credential-broker/");
    // nullopt passes the request on to the enclave's own routes, and it isn't recorded in targets.
    if (!known) return std::nullopt;
    targets.push_back(r.method + " " + target);
    // Handled ahead of the token check, since the caller has no token yet. Each exchange makes the
    // previous token invalid.
    if (path == "/quorvane.authntoken.v1beta1.AuthTokenService/ExchangeToken") {
      ++exchanges;
      ++im.token_serial;
      return json_answer(200, R"({"access_token":")" + im.token() +
                                  R"(","token_type":"Bearer","expires_in":"3600s"})");
    }
    auto auth = r.headers.find("Authorization");
    // With refuse_tokens at 2, the next two requests get 401 whatever token they carry, and the
    // third is judged by its token alone.
    if (auth == r.headers.end() || auth->second != "Bearer " + im.token() || refuse_tokens > 0) {
      if (refuse_tokens > 0) --refuse_tokens;
      return json_answer(401, R"({"code":"unauthenticated"})");
    }
    if (path == "/identitydirectory.v1alpha1.MachineIdentityService/GetWorkloadKeyset") {
      auto entry = [&](const std::string& uuid) {
        std::string json = im.hierarchy.encrypted_keyset_json(uuid);
        // The hierarchy names the provider's parent "mp", but the customer managed secret gives
        // the key's id as cmk-workload, so the name is swapped. 18 is the length of the text
        // replaced: 13 for the quoted key, 1 for the colon, 4 for "mp" in quotes. If the text were
        // not found, replace() would throw.
        if (uuid == im.provider)
          json.replace(json.find("\"encryptedBy\":\"mp\""), 18, "\"encryptedBy\":\"cmk-workload\"");
        return "{\"data\":\"" + encoding::base64_encode_nopad(encoding::bytes_of(json)) + "\"}";
      };
      return json_answer(200,
                         "{\"keysets\":[" + entry(im.workload) + "," + entry(im.provider) + "]}");
    }
    // The grant names workload_id and the capability data environment_id, which is how a client
    // can find its configuration.
    if (path == "/credential-broker/v1alpha1/configurations")
      return json_answer(
          200,
          R"({"configurations":[{"id":")" + config_id +
              R"(","capability":"environment-variables","created_at":"2024-01-01T00:00:00Z",)"
              R"("updated_at":"2024-01-01T00:00:00Z","capability_data":{"environment_uuid":")" +
              environment_id + R"("},"grants":[{"identity_id":")" + workload_id + R"("}]}]})");
    if (path == "/credential-broker/v1alpha1/configurations/" + config_id + "/client-keys") {
      const crypto::RsaPublicKey to = im.hierarchy.rsa_public_key(im.workload);
      auto jwk = crypto::client_key_to_jwk_bytes(im.client_key).value();
      auto wrapped = to.encrypt_to_jweb(jwk.bytes()).value();
      // The first entry is addressed to another key and its content is no wrapped key, so a client
      // has to choose by key id and not take the first.
      const crypto::Envelope other("someone-else", std::string(crypto::kEncryptedClientKeyPurpose),
                                   1, {1, 2, 3});
      const crypto::Envelope mine(std::string(to.kid().as_str()),
                                  std::string(crypto::kEncryptedClientKeyPurpose), 1,
                                  *wrapped.data);
      return json_answer(200, R"({"client_keys":[{"enc_client_key":")" +
                                  crypto::envelope_to_base64url(other).value() +
                                  R"("},{"enc_client_key":")" +
                                  crypto::envelope_to_base64url(mine).value() + "\"}]}");
    }
    // A path under a known prefix that no branch serves ends here, after the token check and after
    // being recorded.
    return json_answer(404, "{}");
  });

  // Runs after the enclave has opened the message, and its answer is sealed again. So a 401 from
  // here reaches the client inside the session, unlike the 401 for an unknown session.
  enclave.set_handler([this](std::string_view path,
                             std::string_view body) -> StandInEnclave::Answer {
    Impl& im = *impl_;
    std::lock_guard<std::mutex> lock(im.mutex);
    targets.push_back("ENCLAVE " + std::string(path));
    if (path != "/credential-broker-enclave/api/v1alpha1/environment-variables/" + config_id +
                    ":get-variables")
      return {404, "{}"};
    if (refuse_enclave > 0) {
      --refuse_enclave;
      return {401, R"({"code":"unauthenticated"})"};
    }
    // The payload: base64url of the message envelope, sealed under the auth key.
    json::Reader r(body);
    auto v = r.read_document();
    const json::Value* p = v && v->is_object() ? v->find("payload") : nullptr;
    auto envelope =
        p && p->is_string() ? crypto::envelope_from_base64url(p->as_string()) : std::nullopt;
    if (!envelope || envelope->purpose != crypto::kCredentialBrokerMessagePurpose)
      return {400, "{}"};
    // The fields follow one another as key id, nonce and ciphertext, and at carries the position
    // from one call to the next, so the order of the calls matters.
    std::size_t at = 0;
    auto kid = leb_field(envelope->content, at);
    auto nonce = leb_field(envelope->content, at);
    auto sealed = leb_field(envelope->content, at);
    const auto auth = crypto::derive_credential_broker_auth_key(im.client_key).value();
    if (!kid || !nonce || !sealed || nonce->size() != 12 ||
        std::string(kid->begin(), kid->end()) != auth.kid().as_str())
      return {400, "{}"};
    std::array<std::uint8_t, 12> n{};
    std::copy(nonce->begin(), nonce->end(), n.begin());
    auto plain = auth.aes_gcm_decrypt_with_aad(
        crypto::GcmNonce::of12(n), crypto::as_bytes("QV_CREDENTIAL_BROKER_MESSAGE_AAD"), *sealed);
    // The plaintext must be the client key itself in JWK form, which shows that the sender
    // unwrapped it. A malformed message gets 400; one that doesn't open, or holds something else,
    // gets 403.
    if (!plain || plain->view() != crypto::client_key_to_jwk_bytes(im.client_key).value().view())
      return {403, "{}"};
    std::string out;
    json::Writer w(out);
    w.begin_object();
    w.key("variables");
    w.begin_array();
    // With no variables set the answer is {"variables":[]}.
    for (const Variable& var : variables) {
      w.begin_object();
      w.key("name");
      w.string(var.name);
      w.key("value");
      w.string(var.value);
      w.key("masked");
      w.boolean(var.masked);
      w.end_object();
    }
    w.end_array();
    w.end_object();
    return {200, out};
  });
}

WorkloadServices::~WorkloadServices() = default;

const crypto::SymmetricKey& WorkloadServices::customer_managed_key() const { return impl_->cmk; }

std::string WorkloadServices::customer_managed_secret(std::string_view host) const {
  // Must use the same fill byte and length as cmk, or the secret would carry a different key from
  // customer_managed_key().
  const std::vector<std::uint8_t> raw(32, kCmkFill);
  std::string json;
  json::Writer w(json);
  w.begin_object();
  w.key("ver");
  w.u64(1);
  w.key("typ");
  w.string("A256GCM");
  w.key("key");
  w.string(encoding::hex_encode_lower(raw));
  w.key("path");
  // host goes in directly after "//", so "h" gives "//h/accounts/", the account id, then
  // "/keys/cmk-workload".
  w.string("//" + std::string(host) + "/accounts/" + account_id + "/keys/" + std::string(kCmkId));
  w.end_object();
  return "qvs_" + encoding::base64_encode_nopad(
                      std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
}

}  // namespace qv::stand_in_enclave
