#include "qv/sdk/clients.h"

#include "qv/crypto/jwk.h"
#include "qv/crypto/k7_uuid.h"
#include "qv/crypto/session_key.h"
#include "qv/json/json.h"
#include "qv/k7/session_refresher.h"
#include "qv/service_account/token.h"

namespace qv::sdk {

namespace {

using k7::K7ClientError;

K7ClientError message(std::string_view text) { return K7ClientError::message(std::string(text)); }

k7::K7AuthenticatedClient::StlSwitch stl_switch(SdkCore& core) {
  return [&core]() -> Result<bool, K7ClientError> {
    auto answer = core.is_stl_v2_enabled_trampoline();
    if (!answer) return Err(K7ClientError::message(std::move(answer.error())));
    return *answer;
  };
}

}  // namespace

InjectedSessionSource::InjectedSessionSource(std::string qv_user_agent, std::string user_agent,
                                             std::string client_header, GetSession get_session,
                                             std::shared_ptr<http_fetcher::HttpFetcher> fetcher)
    : qv_user_agent_(std::move(qv_user_agent)),
      user_agent_(std::move(user_agent)),
      client_header_(std::move(client_header)),
      get_session_(std::move(get_session)),
      fetcher_(std::move(fetcher)) {}

Result<k7::SharedSession, K7ClientError> InjectedSessionSource::session() {
  auto host = get_session_();
  if (!host) {
    if (host.error() == kDesktopSessionExpired)
      return Err(K7ClientError::of(k7::K7ClientErrorKind::kDesktopSessionExpired));
    return Err(K7ClientError::message(std::move(host.error())));
  }
  // The id is read as the JSON string it would be between quotes.
  SecretString quoted;
  quoted.push_back('"');
  quoted.append(host->uuid.view());
  quoted.push_back('"');
  auto text = json::from_json<std::string>(quoted.view());
  if (!text) return Err(message("failed to deserialize injected session uuid"));
  auto id = crypto::K7Uuid::parse(std::move(*text));
  if (!id) return Err(message("failed to deserialize injected session uuid"));

  auto jwk = crypto::read_jwk(host->raw_key.view());
  if (!jwk) return Err(message("failed to deserialize injected session key"));
  auto key = crypto::SessionKey::from_jwk(std::string(id->as_str()), std::move(*jwk));
  if (!key) return Err(message("failed to construct injected session"));

  http_fetcher::HeaderMap headers;
  if (!host->throttle_token.empty())
    headers.insert_or_assign("QV-Throttling-Token", std::string(host->throttle_token.view()));
  k7::K7Connection connection{qv_user_agent_, user_agent_, client_header_, fetcher_,
                              std::move(headers)};
  return std::make_shared<k7::K7Session>(std::move(*key), std::move(connection),
                                         host->next_request_id);
}

AccountUnlockKeySource AccountUnlockKeySource::stored(crypto::SymmetricKey key) {
  return AccountUnlockKeySource(std::move(key));
}

AccountUnlockKeySource AccountUnlockKeySource::host_session(GetSession get_session) {
  return AccountUnlockKeySource(std::move(get_session));
}

Result<crypto::SymmetricKey, crypto::CryptoError> AccountUnlockKeySource::take_key() && {
  if (auto* key = std::get_if<crypto::SymmetricKey>(&form_)) return *key;
  auto session = std::get<GetSession>(form_)();
  if (!session) return Err(crypto::CryptoError(crypto::CryptoError::Kind::kJwkBadEncoding));
  auto jwk = crypto::read_jwk(session->auk.view());
  if (!jwk) return Err(crypto::CryptoError::json(std::move(jwk.error())));
  return crypto::SymmetricKey::from_jwk_record(std::move(*jwk));
}

std::optional<AccountUnlockKeySource> SignedInClient::take_unlock_key_source() {
  std::lock_guard lock(mu_);
  std::optional<AccountUnlockKeySource> out = std::move(unlock_key_);
  unlock_key_.reset();
  return out;
}

k7::DeviceRegistration device_registration(const DeviceInfo& device) {
  k7::DeviceRegistration out;
  out.uuid = device.uuid();
  auto os = device.os_name();
  if (!os) {
    out.body = Err(device::to_text(os.error()));
  } else {
    out.body = k7::DeviceBody{device.uuid(),       device.client_name(), device.client_version(),
                              device.name(),       device.model(),       std::move(*os),
                              device.os_version(), device.user_agent()};
  }
  return out;
}

Result<std::shared_ptr<SignedInClient>, SdkError> create_service_account_client(
    const ClientConfigAuth& config, SdkCore& core) {
  auto creds = service_account::parse_service_account_token(config.service_account_token.view());
  if (!creds) return Err(SdkError::service_account_token_parsing(creds.error()));

  std::shared_ptr<throttle_token::ThrottleToken> throttle;
  if (creds->throttle_secret) {
    throttle = std::make_shared<throttle_token::ThrottleToken>(std::move(*creds->throttle_secret));
    creds->throttle_secret.reset();
  }
  const DeviceInfo device(creds->device_uuid.view(), config);
  k7::K7Connection connection{QvUserAgent(device).to_string(), device.user_agent(),
                              sdk_client_text(device), core.fetcher,
                              http_fetcher::HeaderMap{{"QV-Data-Consistency", "eventual"}}};

  auto stl = core.is_stl_v2_enabled_trampoline();
  if (!stl) return Err(SdkError::auth(K7ClientError::message(std::move(stl.error()))));

  k7::SignInCredentials sign_in{creds->sign_in_address, creds->email, std::move(creds->secret_key)};
  const k7::DeviceRegistration registration = device_registration(device);
  auto signed_in = k7::sign_in_flow(std::move(connection), sign_in, creds->srp_x, std::nullopt,
                                    registration, throttle, *stl);
  if (!signed_in) return Err(SdkError::auth(signed_in.error()));

  auto refresher =
      std::make_unique<k7::SessionRefresher>(std::move(*signed_in), registration, throttle, *stl);
  const bool enabled = *stl;
  auto client =
      k7::K7AuthenticatedClient::create(std::move(refresher), creds->sign_in_address, throttle,
                                        [enabled] { return Result<bool, K7ClientError>(enabled); });
  if (!client) return Err(SdkError::auth(client.error()));
  return std::make_shared<SignedInClient>(std::move(*client),
                                          AccountUnlockKeySource::stored(*creds->muk));
}

Result<std::shared_ptr<SignedInClient>, SdkError> create_injected_session_client(
    const ClientConfigInjectedSession& config, SdkCore& core, uint64_t client_id) {
  auto trampoline = core.get_session_trampoline;
  GetSession get_session = [trampoline, client_id] { return trampoline(client_id); };
  std::string base_url = config.sign_in_address;
  if (auto url = service_account::normalize_sign_in_address(config.sign_in_address))
    base_url = std::move(*url);
  auto source =
      std::make_unique<InjectedSessionSource>(config.qv_user_agent, config.user_agent,
                                              config.x_marrowind_client, get_session, core.fetcher);
  auto client = k7::K7AuthenticatedClient::create(std::move(source), std::move(base_url), nullptr,
                                                  stl_switch(core));
  if (!client) return Err(SdkError::auth(client.error()));
  return std::make_shared<SignedInClient>(std::move(*client),
                                          AccountUnlockKeySource::host_session(get_session));
}

}  // namespace qv::sdk
