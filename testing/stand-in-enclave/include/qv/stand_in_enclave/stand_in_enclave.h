// File: qv/stand_in_enclave/stand_in_enclave.h
//
// A stand-in for the enclave service (test-only): the session bridge's
// create-session route, a Noise NX responder whose attestation document is
// signed by a test P-384 chain, the release bundle of a test signer and log
// with its revocation list, and the enclave routes behind the session,
// answered by a handler. It misbehaves on request.
//
//   StandInEnclave enclave({.crl_url = "http://127.0.0.1:1/crl/root.crl"});
//   enclave.set_handler([](std::string_view path, std::string_view body) {
//     return StandInEnclave::Answer{200, R"({"variables":[]})"};
//   });
//   auto fetcher = enclave.transport();            // an in-process HttpFetcher
//   SessionOptions o{.base_url = ..., .fetcher = fetcher, .trust = enclave.trust_material()};
//
// The same routes are served over HTTPS on 127.0.0.1 by serve() for end to
// end runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/attestation_fixture/attestation_fixture.h"
#include "qv/http_fetcher/http_fetcher.h"
#include "qv/release_signing/release_signing.h"

namespace qv::stand_in_enclave {

enum class Misbehaviour {
  kNone,
  kExpiredDocument,     // user data expiry before now
  kWrongPcr,            // PCR0 differs from the signed release
  kRevokedCertificate,  // the revocation list revokes the release signer
  kBadSignature,        // the attestation document's signature is damaged
  kStalePrelude,        // answers carry a prelude from an hour ago
  kSessionExpired,      // every enclave request: 401 with the bridge's error
  kNoRevocationUrl,     // the release signer names no revocation list
  kMissingCrl,          // the revocation list's address answers 404
  kMismatchedKey,       // the document names another static key
  kWrongTlogFingerprint,
};

struct Options {
  std::string crl_url = "http://127.0.0.1:1/crl/root.crl";
  Misbehaviour misbehaviour = Misbehaviour::kNone;
  std::string application_identity = "com.quorvane.enclave.credential-broker";
  // Seconds since 1970 of the user data's expiry; 0: an hour from now.
  std::int64_t expiry = 0;
  // Last edits before the document is signed, and of the handshake payload.
  std::function<void(attestation_fixture::Document&)> edit_document;
  std::function<void(std::string&)> edit_payload;
};

struct StandInRequest {
  std::string method;
  std::string url;
  http_fetcher::HeaderMap headers;
  std::vector<std::uint8_t> body;
};

class StandInEnclave {
 public:
  struct Answer {
    std::uint16_t status = 200;
    std::string body;
  };
  using Handler = std::function<Answer(std::string_view path, std::string_view body)>;

  using Request = struct StandInRequest;

  explicit StandInEnclave(Options options);
  ~StandInEnclave();

  void set_handler(Handler handler);
  // Serves the routes it knows (answers nullopt for the others), ahead of
  // the enclave routes: the services beside the enclave.
  using Routes =
      std::function<std::optional<http_fetcher::HttpResponse>(const struct StandInRequest&)>;
  void set_routes(Routes routes);
  void set_misbehaviour(Misbehaviour m);
  // What a client must be configured with to trust this enclave.
  release_signing::TrustMaterial trust_material() const;
  // Every route; any URL whose path it serves.
  http_fetcher::HttpResponse handle(const Request& request);
  // An HttpFetcher that hands every fetch to handle().
  std::shared_ptr<http_fetcher::HttpFetcher> transport();

  int sessions_created() const;
  int enclave_requests() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The stand-in served over HTTPS on 127.0.0.1 (the test CA of
// qv-test-https-server), its revocation list at "/crl/root.crl" of the same
// server.
class StandInEnclaveServer {
 public:
  explicit StandInEnclaveServer(Misbehaviour misbehaviour = Misbehaviour::kNone);
  ~StandInEnclaveServer();
  StandInEnclave& enclave();
  // "https://127.0.0.1:PORT/"
  std::string base_url() const;
  // The PEM file a client's transport must trust.
  static const std::string& ca_file();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::stand_in_enclave
