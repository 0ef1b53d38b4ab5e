// File: qv/cc_client/enclave_payload.h
//
// The proof a workload sends with its variables request: the client key
// wrapped for the workload's keyset, opened and sealed into a credential-
// broker message under the auth key derived from it.
//
//   QV_ASSIGN_OR_RETURN(std::string payload, build_enclave_payload(client_keys, workload_keyset));
//   // payload: base64url of the message envelope, the request's "payload"
//
// Failures are Internal SDK errors with fixed messages: "no client key found
// for this workload's accessor", "encrypted client key envelope has wrong
// purpose", "... wrong version", "failed to decrypt client key", "failed to
// derive auth key from client key", "failed to serialize client key as
// JWK", "failed to encrypt client key bytes with auth key", "failed to
// convert message envelope to EnvelopeAny", "failed to encode envelope as
// string". Every key it opens or derives is wiped when it returns.
#pragma once

#include <string>
#include <vector>

#include "qv/crypto/envelope.h"
#include "qv/crypto/keychain.h"
#include "qv/result.h"
#include "qv/sdk/sdk_error.h"

namespace qv::cc_client {

Result<std::string, sdk::SdkError> build_enclave_payload(
    const std::vector<crypto::Envelope>& client_keys,
    const crypto::DecryptedKeyset& workload_keyset);

}  // namespace qv::cc_client
