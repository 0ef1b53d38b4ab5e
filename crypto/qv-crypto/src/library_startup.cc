/*
 * Starts OpenSSL without its configuration file; it must run before any OpenSSL call that would
 * load one.
 */
#include "qv/crypto/library.h"

#include <openssl/crypto.h>

namespace qv::crypto {

void start_library_without_configuration() noexcept {
  OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS |
                          OPENSSL_INIT_NO_ADD_ALL_CIPHERS,
                      nullptr);
}

}  // namespace qv::crypto
