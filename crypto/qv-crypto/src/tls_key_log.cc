// Apart from the library's start-up: this is the component's only use of
// libssl, and a program that only starts the library links none of it.
#include "qv/crypto/library.h"

#include <openssl/ssl.h>

namespace qv::crypto {

void disable_tls_key_log(void* tls_context) noexcept {
  SSL_CTX_set_keylog_callback(static_cast<SSL_CTX*>(tls_context), nullptr);
}

}  // namespace qv::crypto
