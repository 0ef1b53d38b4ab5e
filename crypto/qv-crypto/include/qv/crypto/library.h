// File: qv/crypto/library.h
//
// The platform library's process-wide switches, for programs and transports
// that set them once.
//
//   int main(int argc, char** argv) {
//     qv::crypto::start_library_without_configuration();  // before any other crypto
//     ...
//   }
//
//   CURLcode on_tls_context(CURL*, void* tls_context, void*) {  // CURLOPT_SSL_CTX_FUNCTION
//     qv::crypto::disable_tls_key_log(tls_context);
//     return CURLE_OK;
//   }
#pragma once

namespace qv::crypto {

// Starts the library with its built-in algorithms only: its configuration
// file (which the environment may name) is never read, its error texts are
// not loaded, and its legacy table of cipher names is not filled (encrypted
// PEM and password-based key derivation then fail). Call it before anything
// else uses the library.
void start_library_without_configuration() noexcept;

// Takes the key-log callback out of a TLS context of the library (an
// `SSL_CTX*`, as libcurl hands it to CURLOPT_SSL_CTX_FUNCTION), so that the
// connections made with it write no secrets anywhere.
void disable_tls_key_log(void* tls_context) noexcept;

}  // namespace qv::crypto
