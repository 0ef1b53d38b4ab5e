// File: qv/service_account/customer_managed_secret.h
//
// The customer managed secret of a workload: the key that opens the
// workload's provider keyset, and the resource it belongs to.
//
//   QV_ASSIGN_OR_RETURN(CustomerManagedSecret cms, parse_customer_managed_secret(text));
//   use(cms.host, cms.account_id, cms.key);   // key.kid() is the key id of the path
//
// Form (chosen here; a real service's secrets need its own form): the
// four-character prefix of kTokenPrefix, then standard base64 without
// padding of one JSON payload, the object
//   {"ver":1,"typ":"A256GCM","key":"<64 hex digits>",
//    "path":"//<host>/accounts/<account id>/keys/<key id>"}
// or the array of its four values in that order, read with the record rules
// (unknown keys skipped, repeated keys refused). Host, account id and key id are non-empty and hold
// no "/",
// "?", "#" or white space; ".." is no id. The decoded JSON and the key live in
// wiping buffers and no error text carries any part of the secret.
#pragma once

#include <string>
#include <string_view>

#include "qv/crypto/symmetric_key.h"
#include "qv/json/json.h"
#include "qv/result.h"
#include "qv/secret.h"
#include "qv/service_account/service_account_error.h"

namespace qv::service_account {

inline constexpr uint32_t kCustomerManagedSecretVersion = 1;
inline constexpr std::string_view kCustomerManagedKeyType = "A256GCM";

// The decoded payload, as read.
struct RawPayload {
  uint32_t ver = 0;
  std::string typ;
  SecretString key;  // hex
  std::string path;
  static const json::Record<RawPayload>& json();
};
// "invalid type: ..., expected struct RawPayload" for another kind of value,
// "invalid length n, expected struct RawPayload with 4 elements" for a short
// array.
json::Result<RawPayload> read_raw_payload(std::string_view text);

struct CustomerManagedSecret {
  crypto::SymmetricKey key;
  std::string host;  // no scheme, no slash
  std::string account_id;
};

Result<CustomerManagedSecret, CustomerManagedSecretError> parse_customer_managed_secret(
    std::string_view text);

}  // namespace qv::service_account
