// File: qv/nm/account.h
//
// The accounts the desktop application describes to the extension (the
// `accounts` of NmRequestAccountsResponse): an unlocked account with its key
// material, or a locked one with what identifies it. Secrets (`secretKey`,
// `srpX`, the key's `k`) live in wiped storage. Descriptions in qv/nm/json.h.
//
//   auto list = qv::json::from_value<std::vector<qv::nm::NmAccount>>(tree);
//   if (auto* a = std::get_if<qv::nm::NmFullAccountDetails>(&list->at(0))) use(a->muk);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "qv/crypto/jwk.h"
#include "qv/model_account/user_state.h"
#include "qv/nm/identity.h"
#include "qv/secret.h"

namespace qv::nm {

// The account user's one-letter state code; any other code is kUnsupported.
using model_account::UserState;

struct NmAccountDetails {
  SharedStr account_uuid;
  std::string account_name;
  std::optional<UserState> user_state;
  std::uint32_t user_version = 0;
  std::string email;
  std::string server;
  std::string sign_in_address;
  SharedStr user_uuid;
  std::optional<bool> sso_migration_enforcement;
  friend bool operator==(const NmAccountDetails&, const NmAccountDetails&) = default;
};

struct NmFullAccountDetails {
  NmAccountDetails details;
  std::optional<SecretString> secret_key;
  crypto::Jwk muk;
  std::optional<SecretString> srp_x;
  friend bool operator==(const NmFullAccountDetails& a, const NmFullAccountDetails& b);
};

// What a locked account still tells, kept only when all five keys read.
struct NmAccountSummary {
  std::string account_name;
  SharedStr user_uuid;
  std::uint32_t user_version = 0;
  std::string email;
  std::string server;
  friend bool operator==(const NmAccountSummary&, const NmAccountSummary&) = default;
};

struct NmLimitedAccountDetails {
  SharedStr account_uuid;
  std::string sign_in_address;
  std::optional<NmAccountSummary> summary;  // its keys stand beside the others
  friend bool operator==(const NmLimitedAccountDetails&, const NmLimitedAccountDetails&) = default;
};

// Alternatives in order: Unlocked, Locked.
using NmAccount = std::variant<NmFullAccountDetails, NmLimitedAccountDetails>;

// "P" ... "Z", "Unsupported".
std::string_view name_of(UserState v);

// Members compared one by one; the key material in constant time.
bool jwk_equal(const crypto::Jwk& a, const crypto::Jwk& b);

}  // namespace qv::nm
