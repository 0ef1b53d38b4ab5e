/*
 * Plays the enclave and its session bridge in memory, with keys and certificates made anew for
 * each instance. StandInEnclave::handle takes a request under one lock and offers it first to the
 * installed routes, then to session creation, the revocation list and last the sealed enclave
 * requests. Creating a session runs the Noise handshake and stores a channel under a session id;
 * later requests name that id and are opened and sealed with the channel. The same handle() is
 * reached through an in-process fetcher or through an HTTPS server.
 */
#include "qv/stand_in_enclave/stand_in_enclave.h"

#include <openssl/evp.h>

#include <atomic>
#include <map>
#include <optional>

#include "qv/attestation_fixture/attestation_fixture.h"
#include "qv/cc_channel/noise.h"
#include "qv/cc_channel/sealed.h"
#include "qv/encoding/encoding.h"
#include "qv/json/json.h"
#include "qv/release_fixture/release_fixture.h"
#include "qv/test_https/https_server.h"

namespace qv::stand_in_enclave {

namespace {

namespace afx = qv::attestation_fixture;
namespace rfx = qv::release_fixture;
using Bytes = std::vector<std::uint8_t>;

// Gives 64 lower-case digits, the form in which the user data carries its fingerprints.
std::string hex_sha256(std::span<const std::uint8_t> der) {
  std::array<std::uint8_t, 32> out{};
  unsigned int n = 0;
  EVP_Digest(der.data(), der.size(), out.data(), &n, EVP_sha256(), nullptr);
  return encoding::hex_encode_lower(out);
}

std::string path_of(const std::string& url) {
  const std::size_t scheme = url.find("://");
  const std::size_t slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  if (slash == std::string::npos) return "/";
  std::string p = url.substr(slash);
  return p;
}

http_fetcher::HttpResponse respond(std::uint16_t status, std::string_view body,
                                   std::unordered_map<std::string, std::string> headers = {}) {
  http_fetcher::HttpResponse r;
  r.status = status;
  r.headers = std::move(headers);
  r.body.assign(body.begin(), body.end());
  return r;
}

}  // namespace

// The order of the members matters: chain is built from now, and release from options, so those
// two must be declared first.
struct StandInEnclave::Impl {
  Options options;
  std::mutex mutex;
  Handler handler;
  Routes routes;
  std::int64_t now = 0;
  afx::Chain chain;
  rfx::ReleasePki release;
  // One static key serves all sessions of this enclave, and each attestation document names it.
  cc_channel::KeyPair static_key = cc_channel::KeyPair::generate();
  // Opening and sealing work on the stored channel itself, so it must be used under the mutex.
  // Entries stay until the enclave is destroyed.
  std::map<std::string, cc_channel::TransportChannel> sessions;
  // Atomic because sessions_created() and enclave_requests() read the counters without taking the
  // mutex.
  std::atomic<int> created{0};
  std::atomic<int> requests{0};

  // The release signer's revocation address is fixed here, so kNoRevocationUrl works only when
  // passed in Options; setting it later doesn't change the certificate. The attestation chain is
  // valid from an hour before now to a day after.
  explicit Impl(Options o)
      : options(std::move(o)),
        now(test_pki::now_secs()),
        chain(afx::Chain::make(now - 3600, now + 86400)),
        release(rfx::ReleasePki::make(options.application_identity,
                                      options.misbehaviour == Misbehaviour::kNoRevocationUrl
                                          ? std::vector<std::string>{}
                                          : std::vector<std::string>{options.crl_url})) {}

  // The measurements come from the document as it is at the call, so it must be called before a
  // PCR is altered.
  Bytes statement(const afx::Document& doc) const {
    // The session bridge's service identity over PCR0-2 of the release.
    std::string s = "{\"keyRingIds\":[],\"measurements\":{";
    for (int i = 0; i < 3; ++i)
      s += std::string(i ? "," : "") + "\"pcr" + std::to_string(i) + "\":\"" +
           encoding::hex_encode_lower(doc.pcrs[static_cast<std::size_t>(i)].second) + "\"";
    s += "},\"serviceId\":\"session-bridge\"}";
    return Bytes(s.begin(), s.end());
  }

  // Reads the client's handshake message, builds and signs the attestation document, and sends it
  // with the release bundle as the payload of the second message. That completes the handshake,
  // and the resulting channel becomes the session.
  http_fetcher::HttpResponse create_session(const Request& request) {
    const std::string body(request.body.begin(), request.body.end());
    json::Reader r(body);
    auto v = r.read_document();
    const json::Value* m = v && v->is_object() ? v->find("handshakeMessage") : nullptr;
    if (m == nullptr || !m->is_string()) return respond(400, "bad request");
    auto first = encoding::base64url_decode(m->as_string());
    if (!first) return respond(400, "bad request");
    // The handshake gets its own copy of the key, since later sessions need static_key again.
    auto hs = cc_channel::HandshakeState::responder(static_key.clone());
    if (!hs.read_message(*first)) return respond(400, "bad handshake");

    afx::Document doc = afx::document_for(chain, now);
    // Taken before the PCR is changed: the bundle then vouches for the original PCR0, and flipping
    // one bit in the document makes the two disagree.
    const Bytes release_statement = statement(doc);
    if (options.misbehaviour == Misbehaviour::kWrongPcr) doc.pcrs[0].second[0] ^= 1;
    const auto key = static_key.public_key();
    doc.public_key = Bytes(key.begin(), key.end());
    if (options.misbehaviour == Misbehaviour::kMismatchedKey) (*doc.public_key)[0] ^= 1;
    // kExpiredDocument wins over an expiry from the options, and 0 there means the default. now is
    // the time of construction, not of this request: with now at 10000 the results are 9940 for
    // expired and 13600 by default.
    const std::int64_t expiry = options.misbehaviour == Misbehaviour::kExpiredDocument ? now - 60
                                : options.expiry ? options.expiry
                                                 : now + 3600;
    const std::string tlog_print = options.misbehaviour == Misbehaviour::kWrongTlogFingerprint
                                       ? std::string(64, '0')
                                       : hex_sha256(release.log_key.public_der());
    const std::string user_data = R"({"rootCa":{"alg":"SHA-256","fingerprint":")" +
                                  hex_sha256(release.root.der) +
                                  R"("},"tlog":{"alg":"SHA-256","fingerprint":")" + tlog_print +
                                  R"("},"expiry":)" + std::to_string(expiry) + "}";
    doc.user_data = Bytes(user_data.begin(), user_data.end());
    // The edit comes before signing, so the signature covers it. The damage of kBadSignature must
    // come after: the signature is the last element of a COSE_Sign1 message, so changing the last
    // byte hits it and leaves the document readable.
    if (options.edit_document) options.edit_document(doc);
    Bytes cose = afx::sign1(afx::encode_document(doc), chain.leaf_key);
    if (options.misbehaviour == Misbehaviour::kBadSignature) cose.back() ^= 1;
    const std::string bundle = rfx::make_bundle(release, release_statement);
    std::string payload = R"({"attestation_document":")" + encoding::base64url_encode_nopad(cose) +
                          R"(","signature_bundle":)" + bundle + "}";
    // This edit is still encrypted into the handshake message, but the document inside was signed
    // before it.
    if (options.edit_payload) options.edit_payload(payload);
    // The second message must be written before into_transport(), which consumes the handshake
    // state.
    auto answer =
        hs.write_message({reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()});
    if (!answer) return respond(500, "handshake failed");
    auto channel = std::move(hs).into_transport();
    if (!channel) return respond(500, "handshake failed");
    // The session id is made from the hash of the answer. The buffer needs 32 bytes because
    // EVP_Digest writes the full digest; it is then cut to 16, whose 32 hex digits are split
    // 8-4-4-4-12.
    Bytes uuid(32);
    EVP_Digest(answer->data(), answer->size(), uuid.data(), nullptr, EVP_sha256(), nullptr);
    uuid.resize(16);
    const std::string hex = encoding::hex_encode_lower(uuid);
    const std::string uuid_text = hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" +
                                  hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
                                  hex.substr(20);
    sessions.insert_or_assign(uuid_text, std::move(*channel));
    ++created;
    // The extra "ignored" member makes a client's parser pass over a key, with nested values, that
    // it doesn't need.
    return respond(200, R"({"handshakeMessage":")" + encoding::base64url_encode_nopad(*answer) +
                            R"(","sessionUuid":")" + uuid_text + R"(","ignored":[{"x":1}]})");
  }

  // The counter also takes in refused requests, and those for unknown paths, since handle() sends
  // here whatever nothing else took.
  http_fetcher::HttpResponse enclave_request(const std::string& path, const Request& request) {
    ++requests;
    auto id = request.headers.find("enclave-session-uuid");
    // A missing header, an unknown id and kSessionExpired give the same 401, so a client can't
    // tell them apart.
    if (options.misbehaviour == Misbehaviour::kSessionExpired || id == request.headers.end() ||
        !sessions.contains(id->second))
      return respond(401, "unknown session",
                     {{"proxy-status", "SessionBridge; error=session_not_found"}});
    cc_channel::TransportChannel& channel = sessions.at(id->second);
    auto opened = cc_channel::open_message(channel, request.body,
                                           static_cast<std::uint64_t>(test_pki::now_secs()));
    // The path sealed inside the message must equal the path of the URL, query included, so a
    // message sealed for one route is refused on another.
    if (!opened || opened->prelude.remote_method != path)
      return respond(400, "unreadable", {{"proxy-status", "SessionBridge"}});
    const Answer a = handler ? handler(path, opened->body.view()) : Answer{404, "no handler"};
    const std::uint64_t created_at =
        static_cast<std::uint64_t>(test_pki::now_secs()) -
        (options.misbehaviour == Misbehaviour::kStalePrelude ? 3600 : 0);
    auto sealed = cc_channel::seal_message(
        channel, {path, created_at, 60},
        {reinterpret_cast<const std::uint8_t*>(a.body.data()), a.body.size()});
    if (!sealed) return respond(500, "seal failed", {{"proxy-status", "SessionBridge"}});
    http_fetcher::HttpResponse r;
    // The handler's status travels in the clear and its body sealed, also when it reports an
    // error. The refusals above are plain text instead, with no x-enclave header.
    r.status = a.status;
    r.headers = {{"proxy-status", "SessionBridge"}, {"x-enclave", "stand-in"}};
    r.body = std::move(*sealed);
    return r;
  }
};

StandInEnclave::StandInEnclave(Options options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}
StandInEnclave::~StandInEnclave() = default;

void StandInEnclave::set_handler(Handler handler) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->handler = std::move(handler);
}

void StandInEnclave::set_routes(Routes routes) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->routes = std::move(routes);
}

void StandInEnclave::set_misbehaviour(Misbehaviour m) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->options.misbehaviour = m;
}

// Holds the roots and log key this instance really uses, whatever the misbehaviour, so a client's
// failure comes from what the enclave sends. It takes no lock, as these values aren't changed
// after construction.
release_signing::TrustMaterial StandInEnclave::trust_material() const {
  release_signing::TrustMaterial t;
  t.attestation_root_test = impl_->chain.root.der;
  t.release_root_non_production = impl_->release.root.pem;
  t.transparency_log_key = impl_->release.log_key_pem();
  t.application_identity = impl_->options.application_identity;
  return t;
}

// The lock is held while routes and handler run. They must not call handle() or a setter of the
// same enclave, because std::mutex can't be locked twice by one thread.
http_fetcher::HttpResponse StandInEnclave::handle(const Request& request) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  const std::string path = path_of(request.url);
  if (impl_->routes)
    if (auto answer = impl_->routes(request)) return std::move(*answer);
  if (request.method == "POST" && path.starts_with("/session-bridge/api/v1/create/session"))
    return impl_->create_session(request);
  // Compares the whole URL, not just the path, so host and port must match crl_url exactly.
  if (request.method == "GET" && request.url == impl_->options.crl_url) {
    if (impl_->options.misbehaviour == Misbehaviour::kMissingCrl) return respond(404, "not found");
    // The list is made anew for each request, so a change by set_misbehaviour shows at the next
    // fetch.
    const bool revoke = impl_->options.misbehaviour == Misbehaviour::kRevokedCertificate;
    const Bytes crl =
        impl_->release.root_crl(revoke ? std::vector<std::uint64_t>{impl_->release.signer.serial}
                                       : std::vector<std::uint64_t>{});
    return respond(200, std::string_view(reinterpret_cast<const char*>(crl.data()), crl.size()));
  }
  return impl_->enclave_request(path, request);
}

namespace {
// Keeps a reference, so the enclave must outlive each fetcher it hands out. Refusals such as 401
// or 404 come back as responses, not as a FetchError.
class InProcessTransport final : public http_fetcher::HttpFetcher {
 public:
  explicit InProcessTransport(StandInEnclave& enclave) : enclave_(enclave) {}
  Result<http_fetcher::HttpResponse, http_fetcher::FetchError> fetch(
      std::string_view url, std::string method, http_fetcher::HeaderMap headers,
      std::vector<std::uint8_t> body) override {
    return enclave_.handle(
        {std::move(method), std::string(url), std::move(headers), std::move(body)});
  }

 private:
  StandInEnclave& enclave_;
};
}  // namespace

std::shared_ptr<http_fetcher::HttpFetcher> StandInEnclave::transport() {
  return std::make_shared<InProcessTransport>(*this);
}

int StandInEnclave::sessions_created() const { return impl_->created; }
int StandInEnclave::enclave_requests() const { return impl_->requests; }

struct StandInEnclaveServer::Impl {
  std::unique_ptr<StandInEnclave> enclave;
  std::unique_ptr<test_https::HttpsServer> server;
};

// The server is made first because its port goes into the revocation list's address. The callback
// captures the Impl pointer, which stays the same since Impl lives on the heap.
StandInEnclaveServer::StandInEnclaveServer(Misbehaviour misbehaviour)
    : impl_(std::make_unique<Impl>()) {
  Impl* impl = impl_.get();
  impl->server =
      std::make_unique<test_https::HttpsServer>([impl](const test_https::HttpsServer::Request& r) {
        // The absolute URL is rebuilt because handle() compares it with crl_url: on port 4443 the
        // target "/crl/root.crl" must give the same text as base + "/crl/root.crl" below.
        StandInEnclave::Request request{
            r.method,
            "https://127.0.0.1:" + std::to_string(impl->server->port()) + r.target,
            {},
            Bytes(r.body.begin(), r.body.end())};
        for (const auto& [name, value] : r.headers) request.headers.insert_or_assign(name, value);
        const http_fetcher::HttpResponse answer = impl->enclave->handle(request);
        test_https::HttpsServer::Response out;
        out.status = answer.status;
        for (const auto& [name, value] : answer.headers) out.headers.emplace_back(name, value);
        out.body.assign(answer.body.begin(), answer.body.end());
        return out;
      });
  const std::string base = "https://127.0.0.1:" + std::to_string(impl->server->port());
  impl->enclave = std::make_unique<StandInEnclave>(
      Options{.crl_url = base + "/crl/root.crl", .misbehaviour = misbehaviour});
}

StandInEnclaveServer::~StandInEnclaveServer() {
  impl_->server.reset();  // no handler runs past this point
}

StandInEnclave& StandInEnclaveServer::enclave() { return *impl_->enclave; }

std::string StandInEnclaveServer::base_url() const {
  return "https://127.0.0.1:" + std::to_string(impl_->server->port()) + "/";
}

const std::string& StandInEnclaveServer::ca_file() { return test_https::test_ca_file(); }

}  // namespace qv::stand_in_enclave
