// File: qv/sdk/clients.h
//
// Client creation for init_client: a service-account client, signed in with
// its token when it is made, and a client on a session that the host injects
// and is asked for on every request; the injected-session provider; and the
// one-shot source of the account unlock key each client holds.
//
//   QV_ASSIGN_OR_RETURN(auto client, create_service_account_client(config, core));
//   registry.insert(id, make_full_client(client));   // qv/invocations/client_registry.h
//   auto source = client->take_unlock_key_source();   // once; then empty
//   QV_ASSIGN_OR_RETURN(auto auk, std::move(*source).take_key());
//
// Threading: clients are shared by the registry and by running operations;
// their members are read only except the unlock key source, which is taken
// under its own lock.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "qv/crypto/symmetric_key.h"
#include "qv/k7/authenticated.h"
#include "qv/k7/session.h"
#include "qv/k7/sign_in.h"
#include "qv/result.h"
#include "qv/sdk/client_config.h"
#include "qv/sdk/core.h"
#include "qv/sdk/device_info.h"
#include "qv/sdk/host_callbacks.h"
#include "qv/sdk/sdk_error.h"

namespace qv::sdk {

// The host's session of this client, or the host's failure text.
using GetSession = std::function<Result<InjectedSession, std::string>()>;

// Builds a fresh session from the host's record on every session() call;
// refresh() does nothing (the host decides which session is current).
class InjectedSessionSource final : public k7::SessionProvider {
 public:
  InjectedSessionSource(std::string qv_user_agent, std::string user_agent,
                        std::string client_header, GetSession get_session,
                        std::shared_ptr<http_fetcher::HttpFetcher> fetcher);

  Result<k7::SharedSession, k7::K7ClientError> session() override;
  Status<k7::K7ClientError> refresh() override { return {}; }

 private:
  std::string qv_user_agent_;
  std::string user_agent_;
  std::string client_header_;
  GetSession get_session_;
  std::shared_ptr<http_fetcher::HttpFetcher> fetcher_;
};

// The account unlock key, handed out once: the token's master unlock key,
// or the auk of the host's session at the moment it is taken.
class AccountUnlockKeySource {
 public:
  static AccountUnlockKeySource stored(crypto::SymmetricKey key);
  static AccountUnlockKeySource host_session(GetSession get_session);

  Result<crypto::SymmetricKey, crypto::CryptoError> take_key() &&;

 private:
  explicit AccountUnlockKeySource(std::variant<crypto::SymmetricKey, GetSession> form)
      : form_(std::move(form)) {}
  std::variant<crypto::SymmetricKey, GetSession> form_;
};

// A client signed in to the account server; the library's registry holds
// it inside a full client.
class SignedInClient final {
 public:
  SignedInClient(std::shared_ptr<k7::K7AuthenticatedClient> k7, AccountUnlockKeySource source)
      : k7_(std::move(k7)), unlock_key_(std::move(source)) {}

  k7::K7AuthenticatedClient& k7() const noexcept { return *k7_; }
  // The source the first time, nothing afterwards.
  std::optional<AccountUnlockKeySource> take_unlock_key_source();

 private:
  std::shared_ptr<k7::K7AuthenticatedClient> k7_;
  std::mutex mu_;
  std::optional<AccountUnlockKeySource> unlock_key_;
};

// The device values the sign-in registers, from the client's description.
k7::DeviceRegistration device_registration(const DeviceInfo& device);

// Token, throttle holder, device description, account-server client, the
// STL v2 switch (asked once), the sign-in, the session refresher and the
// authenticated client, in this order.
Result<std::shared_ptr<SignedInClient>, SdkError> create_service_account_client(
    const ClientConfigAuth& config, SdkCore& core);

// The injected-session source over the host's get_session for `client_id`;
// the switch is asked once; no session is fetched now.
Result<std::shared_ptr<SignedInClient>, SdkError> create_injected_session_client(
    const ClientConfigInjectedSession& config, SdkCore& core, uint64_t client_id);

}  // namespace qv::sdk
