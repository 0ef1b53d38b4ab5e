/*
 * Builds the payload in one chain where each step feeds the next: pick the envelope, check it,
 * open it with the keyset's private key, derive the auth key, then seal the client key's own JWK
 * under that key. The first failure ends the chain with a fixed text and drops the inner error.
 */
#include "qv/cc_client/enclave_payload.h"

#include "qv/crypto/purpose_keys.h"

namespace qv::cc_client {

Result<std::string, sdk::SdkError> build_enclave_payload(
    const std::vector<crypto::Envelope>& client_keys,
    const crypto::DecryptedKeyset& workload_keyset) {
  auto fail = [](const char* text) { return tl::make_unexpected(sdk::SdkError::internal(text)); };
  const crypto::RsaPublicKey accessor_key = workload_keyset.rsa_public_key();
  const std::string_view accessor = accessor_key.kid().as_str();
  const crypto::Envelope* chosen = nullptr;
  // The first envelope with a matching kid wins. Later duplicates are not tried, even if this one
  // fails below, and an empty list leaves chosen null.
  for (const crypto::Envelope& e : client_keys) {
    if (e.kid == accessor) {
      chosen = &e;
      break;
    }
  }
  if (chosen == nullptr) return fail("no client key found for this workload's accessor");
  // Purpose and version are checked here because the opening call below receives only the kid and
  // content.
  if (chosen->purpose != crypto::kEncryptedClientKeyPurpose)
    return fail("encrypted client key envelope has wrong purpose");
  if (chosen->purpose_version != 1) return fail("encrypted client key envelope has wrong version");
  auto client_key =
      crypto::client_key_from_envelope(chosen->kid, chosen->content, *workload_keyset.private_key);
  if (!client_key) return fail("failed to decrypt client key");
  auto auth_key = crypto::derive_credential_broker_auth_key(*client_key);
  if (!auth_key) return fail("failed to derive auth key from client key");
  auto jwk = crypto::client_key_to_jwk_bytes(*client_key);
  if (!jwk) return fail("failed to serialize client key as JWK");
  auto message = crypto::credential_broker_message_crypt(*auth_key, jwk->bytes());
  if (!message) return fail("failed to encrypt client key bytes with auth key");
  auto envelope = crypto::encode_credential_broker_message(*message);
  if (!envelope) return fail("failed to convert message envelope to EnvelopeAny");
  auto text = crypto::envelope_to_base64url(*envelope);
  if (!text) return fail("failed to encode envelope as string");
  return std::move(*text);
}

}  // namespace qv::cc_client
