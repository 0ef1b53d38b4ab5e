/*
 * Sends requests under an account session: it protects the request, attaches the session id and
 * MAC headers, and opens the answer. K7AuthenticatedClient::send drives the path from
 * authenticated_request_encrypt through k7_send_with_session_id to authenticated_response_decrypt.
 * What the first step prepares, including the opener for the answer, belongs to one session and
 * one attempt, so a renewed session needs a fresh preparation. Each attempt takes its request id
 * from the session's shared counter.
 */
#include "qv/k7/authenticated.h"

#include <sstream>

#include "qv/crypto/envelope.h"
#include "qv/crypto/jweb.h"
#include "qv/url/url.h"

namespace qv::k7 {

namespace {

template <class E>
std::string debug_text(const E& e) {
  std::ostringstream out;
  out << e;
  return out.str();
}

struct SuccessResponse {
  bool success = false;
  static const json::Record<SuccessResponse>& json() {
    static const auto r = json::Record<SuccessResponse>("SuccessResponse")
                              .field("success", &SuccessResponse::success);
    return r;
  }
};

}  // namespace

// With stl_v2 the authorization header is made here, and an opener is added only when encrypt_body
// is set. Without it neither is set, which tells k7_send_with_session_id to compute the MAC and
// take the request id itself.
Result<PreparedRequest, K7ClientError> authenticated_request_encrypt(
    K7Session& session, std::string_view host, std::string_view path_and_query,
    std::string_view method, const Bytes& body, bool encrypt_body, bool stl_v2) {
  const bool has_body = crypto_stl::method_has_body(method);
  if (stl_v2) {
    // Taken first: a request that fails later still uses up its id.
    const uint64_t request_id = session.take_request_id();
    crypto_stl::StlMacContext ctx;
    ctx.session_id = SecretString(session.session_id());
    ctx.method = std::string(method);
    ctx.host = std::string(host);
    ctx.path_and_query = std::string(path_and_query);
    ctx.request_id = request_id;
    ctx.has_body = has_body;
    crypto_stl::StlKeys keys = crypto_stl::StlKeys::derive(session.key(), 0);
    PreparedRequest out;
    if (!encrypt_body) {
      out.body = body;
      out.stl_authorization = crypto_stl::stl_request_mac_for_send(keys, std::move(ctx));
      return out;
    }
    // A method without a body is still sealed, over empty bytes, because the opener for its answer
    // comes from this step.
    const Bytes empty;
    auto sealed = crypto_stl::stl_seal_request(keys, std::move(ctx), has_body ? body : empty);
    if (!sealed) return Err(session_transport_layer(sealed.error()));
    out.stl_authorization = sealed->header;
    // Taken before the envelope encoding below moves sealed away.
    const crypto_stl::StlResponseContext answer = sealed->response_context();
    auto encoded = crypto_stl::stl_encode_request_envelope(std::move(*sealed));
    if (!encoded)
      return Err(with_context("when encoding STLv2 request envelope",
                              "Write(" + std::string(crypto::to_text(encoded.error())) + ")"));
    out.body = std::move(*encoded);
    // The keys are moved only now, after sealing has used them.
    out.stl_opener.emplace(StlOpener{std::move(keys), answer});
    return out;
  }
  PreparedRequest out;
  // A body passed with a method that has none is dropped here.
  if (!has_body) return out;
  if (!encrypt_body) {
    out.body = body;
    return out;
  }
  auto jweb = session.key().symmetric_key().encrypt_to_jweb(body);
  if (!jweb) return Err(with_context("when encrypting request body", debug_text(jweb.error())));
  out.body = bytes_of(jweb->to_json());
  return out;
}

// The session and opener must be those of the request that was answered. In stl_v2 mode a missing
// opener means the request was not sealed, and the body is returned as received even when
// decryption was asked for.
Result<Bytes, K7ClientError> authenticated_response_decrypt(const K7Session& session, Bytes body,
                                                            bool decrypt_response, bool stl_v2,
                                                            std::optional<StlOpener> opener) {
  if (!decrypt_response) return body;
  if (stl_v2) {
    if (!opener) return body;
    auto plain = crypto_stl::stl_open_response(opener->keys, opener->context, body);
    if (!plain) return Err(session_transport_layer(plain.error()));
    return Bytes(plain->bytes().begin(), plain->bytes().end());
  }
  auto plain = session.key().symmetric_key().decrypt_jweb_json(
      std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
  if (!plain) return Err(with_context("when decrypting request body", debug_text(plain.error())));
  return Bytes(plain->bytes().begin(), plain->bytes().end());
}

Result<Bytes, K7ClientError> k7_send_with_session_id(std::string method, const std::string& url,
                                                     HeaderMap headers, Bytes body,
                                                     const std::optional<std::string>& mac,
                                                     K7Session& session,
                                                     std::size_t max_body_bytes) {
  headers.insert_or_assign("X-Marrowind-Session-Id", std::string(session.session_id()));
  // A MAC made earlier already covers a request id, so no second one is taken. Otherwise the URL
  // is parsed first, and a malformed one fails without using up an id.
  if (mac) {
    headers.insert_or_assign("X-Marrowind-MAC", *mac);
  } else {
    auto parsed = url::parse(url);
    if (!parsed)
      return Err(with_context("attempting to send a request to a malformed URL",
                              url::to_text(parsed.error().kind)));
    const uint64_t request_id = session.take_request_id();
    headers.insert_or_assign(
        "X-Marrowind-MAC", crypto::session_request_mac(session.key(), method, *parsed, request_id));
  }
  return k7_send_http_request(session.client(), url, std::move(method), std::move(headers),
                              std::move(body), max_body_bytes);
}

std::size_t protected_body_bound(std::size_t opened) {
  // The session's own tag, base64 (4 characters per 3 bytes) and the JSON.
  constexpr std::size_t kFraming = 4096;
  // An opened size of 3000 gives 3000 + 1000 + 4096 = 8096. The division rounds down by less than
  // one byte, which the framing allowance absorbs.
  return opened + opened / 3 + kFraming;
}

// The switch is asked once, here, and its answer is handed to the new client. An empty switch
// means false, and a failing one fails the creation.
Result<std::shared_ptr<K7AuthenticatedClient>, K7ClientError> K7AuthenticatedClient::create(
    std::unique_ptr<SessionProvider> provider, std::string base_url,
    std::shared_ptr<throttle_token::ThrottleToken> throttle, const StlSwitch& is_stl_v2_enabled) {
  bool stl_v2 = false;
  if (is_stl_v2_enabled) {
    QV_ASSIGN_OR_RETURN(stl_v2, is_stl_v2_enabled());
  }
  return std::shared_ptr<K7AuthenticatedClient>(new K7AuthenticatedClient(
      std::move(provider), std::move(base_url), std::move(throttle), stl_v2));
}

Result<Bytes, K7ClientError> K7AuthenticatedClient::send(K7Request request) {
  http_fetcher::HttpRequest& req = request.request;
  // The checks up to the URL split come before any request id is taken, so failing there leaves
  // the session's counter alone.
  QV_TRY(check_method_and_body(req.method, !req.body.empty()));
  QV_TRY(add_throttling_token_header(throttle_.get(), req.headers));
  QV_ASSIGN_OR_RETURN(SharedSession session, provider_->session());
  const std::string url = http_fetcher::build_request_url(base_url_, req.path_segments, req.query);
  QV_ASSIGN_OR_RETURN(auto parts, request_url_parts(url));
  // The client's own headers replace those of the same name in the request, the throttling header
  // included.
  for (const auto& [name, value] : headers_) req.headers.insert_or_assign(name, value);

  QV_ASSIGN_OR_RETURN(PreparedRequest prepared,
                      authenticated_request_encrypt(*session, parts.first, parts.second, req.method,
                                                    req.body, request.encrypt_body, stl_v2_));
  const std::size_t wire_bound =
      request.max_response_bytes ? protected_body_bound(request.max_response_bytes) : 0;
  // A route's Content-Length names its own body; the session's protection
  // changes what is sent, and a length that disagrees with the bytes on the
  // wire breaks the exchange.
  auto sync_length = [&req](const Bytes& sent) {
    // Only a length that is already present is corrected; none is added.
    if (req.headers.find("Content-Length") != req.headers.end())
      req.headers.insert_or_assign("Content-Length", std::to_string(sent.size()));
  };
  sync_length(prepared.body);
  // Method and headers are passed as copies because a second attempt may need them; the prepared
  // body can be moved, since that attempt builds its own.
  auto answer = k7_send_with_session_id(req.method, url, req.headers, std::move(prepared.body),
                                        prepared.stl_authorization, *session, wire_bound);
  // Only an unauthenticated status leads here, and only once: if the second attempt gets the same
  // answer, that error is returned.
  if (!answer && answer.error().is(HttpStatusKind::kUnauthenticated)) {
    QV_TRY(provider_->refresh());
    QV_ASSIGN_OR_RETURN(session, provider_->session());
    // The new session has its own key and counter, so body, header and opener are all rebuilt from
    // the untouched req.body. Keeping the earlier opener would pair the new answer with the old
    // keys.
    QV_ASSIGN_OR_RETURN(
        prepared, authenticated_request_encrypt(*session, parts.first, parts.second, req.method,
                                                req.body, request.encrypt_body, stl_v2_));
    sync_length(prepared.body);
    answer = k7_send_with_session_id(std::move(req.method), url, std::move(req.headers),
                                     std::move(prepared.body), prepared.stl_authorization, *session,
                                     wire_bound);
  }
  if (!answer) return Err(std::move(answer.error()));
  // session and prepared now belong to whichever attempt was answered.
  QV_ASSIGN_OR_RETURN(Bytes opened, authenticated_response_decrypt(
                                        *session, std::move(*answer), request.decrypt_response,
                                        stl_v2_, std::move(prepared.stl_opener)));
  // The bound on the wire leaves room for the protection, so a smaller overrun shows only after
  // opening: with a limit of 3000, an opened body of 3500 bytes is refused here.
  if (request.max_response_bytes && opened.size() > request.max_response_bytes)
    return Err(K7ClientError::message("response body larger than " +
                                      std::to_string(request.max_response_bytes) + " bytes"));
  return opened;
}

// An answer that decodes but holds success = false is an error, so callers need to check only the
// returned status.
Status<K7ClientError> K7AuthenticatedClient::send_expect_success(K7Request request) {
  QV_ASSIGN_OR_RETURN(SuccessResponse r, send_and_decode<SuccessResponse>(std::move(request)));
  if (!r.success) return Err(K7ClientError::message("unexpected success response from server"));
  return {};
}

}  // namespace qv::k7
