/*
 * Sets up an attested, encrypted session with the enclave and sends sealed requests over it.
 * establish_session runs the handshake through the session bridge, checks the attestation
 * document, downloads the revocation lists, then verifies the release and the trust root
 * fingerprints; a session is returned only after all of that passes. SessionManager keeps one
 * session in its slot, guarded by its mutex. cc_request drives Attempt::run, which fills the slot
 * when it is empty, seals the request, and opens the answer. A session reported as expired is
 * dropped and replaced once per request.
 */
#include "qv/cc_client/session.h"

#include "codecs.h"

#include <future>

#include "qv/cc_attestation/attestation.h"
#include "qv/cc_client/fetch_errors.h"
#include "qv/cc_channel/sealed.h"
#include "qv/json/json.h"
#include "qv/timer/wall_clock.h"

namespace qv::cc_client {

namespace {

using K = CreateSessionErrorKind;
using AK = cc_attestation::AttestationErrorKind;
namespace att = cc_attestation;

tl::unexpected<CreateSessionError> fail(
    K kind, std::source_location where = std::source_location::current()) {
  return tl::make_unexpected(CreateSessionError::here(kind, where));
}
tl::unexpected<CreateSessionError> fail_attestation(const att::AttestationError& e) {
  return tl::make_unexpected(CreateSessionError::attestation(e));
}

std::string_view text_of(std::span<const std::uint8_t> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// The enclave's handshake payload.
struct HandshakePayload {
  // Owned bytes, whereas signature_bundle is a JSON tree that can point into the decrypted
  // payload.
  Bytes attestation_document;
  json::Value signature_bundle;
};

// Read from the document's user_data. The expiry is compared with the session's start time in
// seconds; the two fingerprints are checked later, in establish_session.
struct AttestationUserData {
  sdk::Fingerprint root_ca;
  sdk::Fingerprint tlog;
  std::uint64_t expiry = 0;
};

const json::Record<HandshakePayload>& payload_record() {
  // Built on first use and then shared; initialisation of a function-local static is thread-safe.
  static const auto r =
      json::Record<HandshakePayload>("CreateClientSessionHandshakeMessageResponse")
          .field<internal::Base64BytesCodec>("attestation_document",
                                             &HandshakePayload::attestation_document)
          .field("signature_bundle", &HandshakePayload::signature_bundle);
  return r;
}

const json::Record<AttestationUserData>& user_data_record() {
  static const auto r = json::Record<AttestationUserData>("AttestationUserData")
                            .field("rootCa", &AttestationUserData::root_ca)
                            .field("tlog", &AttestationUserData::tlog)
                            .field("expiry", &AttestationUserData::expiry)
                            .object_only();
  return r;
}

// Gives the algorithm name that check_trust_root_fingerprints receives next to each fingerprint.
std::string_view algorithm_name(sdk::HashAlgorithm alg) {
  switch (alg) {
    case sdk::HashAlgorithm::kSha256:
      return "SHA-256";
    case sdk::HashAlgorithm::kSha384:
      return "SHA-384";
    case sdk::HashAlgorithm::kSha512:
      return "SHA-512";
  }
  return "";
}

std::uint64_t now_of(const SessionOptions& o) {
  // A clock set in the options replaces the system time for session start, sealing and opening
  // alike, so all three follow one time source.
  return o.clock ? o.clock() : timer::unix_time_now_secs();
}

}  // namespace

Result<std::pair<Bytes, StartedHandshake>, CreateSessionError> start_handshake(
    ServiceEnvironment env) {
  auto noise = cc_channel::HandshakeState::initiator();
  // The first message carries no payload. The handshake state is returned with it because
  // complete_handshake must continue from this same state.
  auto first = noise.write_message({});
  if (!first) return tl::make_unexpected(CreateSessionError::secure_channel(first.error()));
  return std::pair<Bytes, StartedHandshake>{std::move(*first),
                                            StartedHandshake{std::move(noise), env}};
}

// Takes the state by value, as a handshake can be completed once. The outcome is still
// provisional: its signature bundle and fingerprints have not been checked, which
// establish_session does before it hands out the session.
Result<HandshakeOutcome, CreateSessionError> complete_handshake(
    StartedHandshake state, std::span<const std::uint8_t> answer, SessionUuid session_uuid,
    std::uint64_t start_time, const release_signing::TrustMaterial& trust) {
  // 1-3: the answer, its payload, the enclave's static key.
  auto payload_bytes = state.noise.read_message(answer);
  if (!payload_bytes)
    return tl::make_unexpected(CreateSessionError::secure_channel(payload_bytes.error()));
  HandshakePayload payload;
  {
    json::Reader r(payload_bytes->view());
    auto read = payload_record().read(r, payload);
    // finish() runs only after a good read, so an earlier error is kept and text after the object
    // is refused.
    if (read) read = r.finish();
    if (!read) return tl::make_unexpected(CreateSessionError::serialization(read.error()));
  }
  // The bundle is kept as owned text: the tree borrows from the payload.
  std::string bundle = json::to_json(payload.signature_bundle);
  // The peer's static key is asked for after read_message, which is the step that processes the
  // enclave's answer.
  const std::optional<cc_channel::PublicKey> enclave_key = state.noise.remote_static();
  if (!enclave_key) return fail(K::kMissingPublicKey);

  // 4-11: the document and its chain.
  auto cose = att::decode_cose_sign1(payload.attestation_document);
  if (!cose) return fail_attestation(cose.error());
  auto doc = att::decode_attestation_doc(*cose);
  if (!doc) return fail_attestation(doc.error());
  // The chain, root and signature checks come before the PCRs, user data and public key are used.
  // Moving those reads up would act on content that nothing vouches for yet.
  if (auto s = att::validate_attestation_doc_fields(*doc); !s) return fail_attestation(s.error());
  const Bytes& root = trust.attestation_root(state.environment);
  // The chain is judged at start_time, the same instant that the expiry and the release check use,
  // so a slow handshake cannot give them different answers.
  if (auto s = att::verify_attestation_chain(doc->certificate, doc->cabundle, root, start_time); !s)
    return fail_attestation(s.error());
  if (auto s = att::check_cabundle_root(*doc, root); !s) return fail_attestation(s.error());
  if (auto s = att::verify_attestation_signature(*cose, *doc); !s)
    return fail_attestation(s.error());
  auto pcrs = att::extract_pcrs(*doc);
  if (!pcrs) return fail_attestation(pcrs.error());

  // 12-16: the user data, the key binding and the expiry.
  if (!doc->user_data)
    return fail_attestation(att::AttestationError::content(att::DocField::kUserData));
  AttestationUserData user;
  {
    json::Reader r(text_of(*doc->user_data));
    // Malformed user data is reported as a content error of that field; the JSON error itself is
    // not passed on.
    auto read = user_data_record().read(r, user);
    if (read) read = r.finish();
    if (!read) return fail_attestation(att::AttestationError::content(att::DocField::kUserData));
  }
  if (!doc->public_key)
    return fail_attestation(att::AttestationError::content(att::DocField::kPublicKey));
  // Ties the attested document to the peer of this handshake: the key in the document must be the
  // key the peer used. The four-iterator form also compares lengths, so a shorter or longer key is
  // a mismatch.
  if (!std::equal(doc->public_key->begin(), doc->public_key->end(), enclave_key->begin(),
                  enclave_key->end()))
    return fail_attestation(att::AttestationError::here(AK::kMismatchedPublicKey));
  // The expiry second itself no longer counts as valid: with expiry 1000, a start time of 999
  // passes and 1000 fails.
  if (!(start_time < user.expiry))
    return fail_attestation(att::AttestationError::here(AK::kExpired));

  // 17: the transport.
  auto channel = std::move(state.noise).into_transport();
  if (!channel) return tl::make_unexpected(CreateSessionError::secure_channel(channel.error()));
  HandshakeOutcome out{std::move(bundle),
                       EnclaveSession{std::move(*channel), session_uuid},
                       TrustRootFingerprints{std::move(user.root_ca), std::move(user.tlog)},
                       release_signing::Measurements{pcrs->pcr0, pcrs->pcr1, pcrs->pcr2},
                       start_time,
                       state.environment};
  return out;
}

Status<CreateSessionError> verify_release(const std::string& signature_bundle,
                                          const std::vector<Bytes>& revocation_lists,
                                          const release_signing::Measurements& measurements,
                                          std::uint64_t start_time, ServiceEnvironment env,
                                          const release_signing::TrustMaterial& trust) {
  // The bundle arrives as text and is parsed again here, because the payload tree it came from did
  // not outlive complete_handshake.
  json::Reader r(signature_bundle);
  auto value = r.read_document();
  if (!value)
    return tl::make_unexpected(
        CreateSessionError::release(release_signing::ReleaseVerificationError::here(
            release_signing::ReleaseVerificationErrorKind::kUnknownError)));
  auto bundle = release_signing::SignatureBundle::from_json(*value);
  if (!bundle) return tl::make_unexpected(CreateSessionError::release(bundle.error()));
  auto verified = release_signing::verify_release(*bundle, revocation_lists, measurements,
                                                  start_time, env, trust);
  if (!verified) return tl::make_unexpected(CreateSessionError::release(verified.error()));
  return {};
}

Result<EnclaveSession, CreateSessionError> establish_session(const SessionOptions& options,
                                                             ServiceEnvironment env) {
  // Taken once, before the first network call, and used for the attestation and release checks
  // alike.
  const std::uint64_t start_time = now_of(options);
  QV_ASSIGN_OR_RETURN(auto started, start_handshake(env));
  auto bridge = session_bridge_create_session(options.base_url, *options.fetcher, started.first);
  // The bridge's detailed error is reduced to kFetch.
  if (!bridge) return fail(K::kFetch);
  QV_ASSIGN_OR_RETURN(HandshakeOutcome outcome,
                      complete_handshake(std::move(started.second), bridge->handshake_message,
                                         bridge->session_uuid, start_time, options.trust));
  // 5: the revocation addresses of the not yet verified bundle.
  std::vector<url::Url> urls;
  {
    json::Reader r(outcome.signature_bundle);
    auto value = r.read_document();
    // Text that does not parse takes the same path as a failed collection, so one check below
    // handles both.
    auto collected =
        value ? release_signing::collect_revocation_urls(*value)
              : Result<std::vector<url::Url>, release_signing::ReleaseVerificationError>(
                    tl::make_unexpected(release_signing::ReleaseVerificationError::here(
                        release_signing::ReleaseVerificationErrorKind::kBundleParsingError)));
    if (!collected) return tl::make_unexpected(CreateSessionError::release(collected.error()));
    urls = std::move(*collected);
  }
  // 6: all downloads side by side; the bundle is unverified, so its
  // addresses are bounded in number and scheme.
  if (urls.size() > kMaxRevocationUrls) return fail(K::kFetch);
  for (const url::Url& u : urls)
    if (u.scheme() != "http" && u.scheme() != "https") return fail(K::kFetch);
  // Declared after urls on purpose: the tasks hold references to its elements, and futures from
  // std::async wait in their destructor, so they end before urls is destroyed. The tasks share one
  // fetcher, whose fetch must therefore allow concurrent calls.
  std::vector<std::future<Result<Bytes, SessionBridgeError>>> downloads;
  downloads.reserve(urls.size());
  for (const url::Url& u : urls)
    downloads.push_back(std::async(std::launch::async, [&fetcher = *options.fetcher, &u] {
      return download_revocation_list(fetcher, u);
    }));
  std::vector<Bytes> lists;
  bool failed = false;
  for (auto& d : downloads) {
    // Every future is collected even after a failure, so no download is still running when the
    // function goes on. Results are taken in the order of urls, not in order of completion.
    auto body = d.get();
    if (!body)
      failed = true;
    else if (!failed)
      lists.push_back(std::move(*body));
  }
  // One missing list fails the whole session; the release is not checked against a partial set. A
  // bundle without addresses goes on with an empty set.
  if (failed) return fail(K::kFetch);
  // 7, 8: the release and the declared trust roots.
  QV_TRY(verify_release(outcome.signature_bundle, lists, outcome.measurements, start_time, env,
                        options.trust));
  // Compares the fingerprints the enclave declared in its attested user data with the client's own
  // trust material for this environment.
  switch (release_signing::check_trust_root_fingerprints(
      options.trust, env,
      {algorithm_name(outcome.fingerprints.root_ca.alg), outcome.fingerprints.root_ca.fingerprint},
      {algorithm_name(outcome.fingerprints.tlog.alg), outcome.fingerprints.tlog.fingerprint})) {
    case release_signing::FingerprintCheck::kMatch:
      break;
    case release_signing::FingerprintCheck::kRootCaMismatch:
      return fail(K::kRootCaFingerprintMismatch);
    case release_signing::FingerprintCheck::kTlogMismatch:
      return fail(K::kTlogFingerprintMismatch);
  }
  return std::move(outcome.session);
}

// The environment is derived from options_ because the parameter has already been moved from. This
// needs options_ to be initialised before environment_.
SessionManager::SessionManager(SessionOptions options)
    : options_(std::move(options)), environment_(service_environment_from_url(options_.base_url)) {}

// Waits on the mutex that Attempt::run holds during its network calls, so it can block for a whole
// request. True means a session is stored; it may have expired at the other end without this
// client knowing yet.
bool SessionManager::has_session() {
  std::lock_guard<std::mutex> lock(mutex_);
  return slot_.has_value();
}

namespace {
enum class Outcome { kAnswered, kExpired };
}  // namespace

// One attempt under the manager's lock. Its failure says what went wrong,
// for debugging; the request hands out none of it.
struct Attempt {
  static Result<Outcome, CcFetchError> run(SessionManager& m, const std::string& method,
                                           std::string_view path,
                                           const http_fetcher::HeaderMap& caller_headers,
                                           std::span<const std::uint8_t> body, CcResponse& out) {
    // Held for the whole exchange, session setup included, so requests of one manager run one
    // after another and their use of the channel does not interleave.
    std::lock_guard<std::mutex> lock(m.mutex_);
    if (!m.slot_) {
      auto session = establish_session(m.options_, m.environment_);
      if (!session) return Err(CcFetchError::create_session(session.error()));
      // Stored only on success; after a failed setup the slot stays empty and the next request
      // tries again.
      m.slot_ = std::move(*session);
    }
    const std::uint64_t now = now_of(m.options_);
    auto sealed = cc_channel::seal_request(m.slot_->channel, path, body, now);
    if (!sealed) return Err(CcFetchError::secure_channel(sealed.error()));
    // The caller's headers are copied because a second attempt needs them again. The two entries
    // below are set afterwards and so replace entries of the same name.
    http_fetcher::HeaderMap headers = caller_headers;
    headers.insert_or_assign("content-type", "application/json");
    headers.insert_or_assign("enclave-session-uuid", uuid_text(m.slot_->session_uuid));
    std::string url = m.options_.base_url.href();
    if (!url.empty() && url.back() == '/') url.pop_back();
    url += path;
    // Calls the fetcher directly and not through fetcher_fetch_boxed, since non-2xx answers matter
    // here: a 401 can mean expiry, and a sealed 404 belongs to the caller.
    auto response = m.options_.fetcher->fetch(url, method, std::move(headers), std::move(*sealed));
    if (!response)
      return Err(CcFetchError::http(CcHttpError::io_error(std::move(response.error()))));
    std::optional<std::string> proxy_status;
    if (auto it = response->headers.find("proxy-status"); it != response->headers.end()) {
      // Moved out before the erase, which invalidates the iterator. The header is meant for the
      // verdict and is not passed on to the caller.
      proxy_status = std::move(it->second);
      response->headers.erase(it);
    }
    switch (proxy_status_verdict(proxy_status, response->status)) {
      case ProxyVerdict::kExpired:
        // The one place where the slot is emptied; the next attempt then sets up a new session.
        m.slot_.reset();
        return Outcome::kExpired;
      case ProxyVerdict::kForeign:
        return Err(CcFetchError::of(proxy_status ? CcFetchErrorKind::kProxyingFailed
                                                 : CcFetchErrorKind::kMissingProxyStatusHeader));
      case ProxyVerdict::kSealed:
        break;
    }
    // The time is read anew, as the network call has taken a while since sealing.
    auto opened = cc_channel::open_response(m.slot_->channel, response->body, now_of(m.options_));
    if (!opened) return Err(CcFetchError::secure_channel(opened.error()));
    // The answer is filled in only once the body has been opened, so a failed attempt leaves out
    // untouched.
    out.status = response->status;
    for (auto& [name, value] : response->headers)
      out.headers.insert_or_assign(name, std::move(value));
    out.body = std::move(*opened);
    return Outcome::kAnswered;
  }
};

// Returns the same message for every failure, so callers cannot tell a refused session from a
// network error.
Result<CcResponse, api_client::ApiClientError> cc_request(SessionManager& manager,
                                                          std::string method, std::string_view path,
                                                          const http_fetcher::HeaderMap& headers,
                                                          std::span<const std::uint8_t> body) {
  const api_client::ApiClientError failed{api_client::ApiClientErrorKind::kMessage,
                                          "confidential computing request failed"};
  // Two attempts at most. Only an expired session leads to the second; other failures return at
  // once, so a request whose fate is unknown is not sent again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    CcResponse out;
    auto outcome = Attempt::run(manager, method, path, headers, body, out);
    if (!outcome) return tl::make_unexpected(failed);
    switch (*outcome) {
      case Outcome::kAnswered:
        return out;
      case Outcome::kExpired:
        continue;  // once more with a new session
    }
  }
  // "session seems expired even after retrying", discarded like every failure.
  return tl::make_unexpected(failed);
}

}  // namespace qv::cc_client
