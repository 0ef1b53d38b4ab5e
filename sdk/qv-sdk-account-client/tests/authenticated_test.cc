/*
 * Follows authenticated requests at two levels: first the functions that encrypt a body, open an
 * answer and add the session headers, then K7AuthenticatedClient, which joins them with a session
 * provider. FakeProvider hands out sessions built from fixed keys, and FakeFetcher gives scripted
 * answers and records what was sent, so both the sent bytes and the returned result can be
 * compared. The request id counter lives in the session and is shared by all its users, so the
 * tests also check when an id is taken.
 */
#include "qv/k7/authenticated.h"

#include <gtest/gtest.h>

#include <thread>

#include "fake_fetcher.h"
#include "qv/crypto/jweb.h"

namespace qv::k7 {
namespace {

using testing::FakeFetcher;

// Also serves as the key's id, so it turns up both as the kid of an encrypted body and in the
// session id header.
constexpr std::string_view kSessionId = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Sessions made with different key bytes share an id but cannot open each other's bodies, and
// first_id makes the sender recognisable in the MAC header. The fetcher may be null in tests that
// never send.
SharedSession make_session(std::shared_ptr<FakeFetcher> fetcher, uint64_t first_id = 7,
                           uint8_t key_byte = 1) {
  const std::vector<uint8_t> raw(32, key_byte);
  auto key = crypto::SessionKey::from_raw(std::string(kSessionId), raw);
  EXPECT_TRUE(key.has_value());
  return std::make_shared<K7Session>(
      std::move(*key), K7Connection{"qvua", "ua", "client", std::move(fetcher), {}}, first_id);
}

// Plays the service's part: encrypts an answer with the session's own symmetric key, so only a
// client holding that session can open it.
std::string jweb_of(const K7Session& s, std::string_view plain) {
  return s.key().symmetric_key().encrypt_to_jweb(crypto::as_bytes(plain)).value().to_json();
}

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Hands out a queue of sessions; counts refreshes.
class FakeProvider final : public SessionProvider {
 public:
  explicit FakeProvider(std::vector<SharedSession> sessions) : sessions_(std::move(sessions)) {}
  // at throws when the list is empty, so a provider needs at least one session.
  Result<SharedSession, K7ClientError> session() override { return sessions_.at(current_); }
  Status<K7ClientError> refresh() override {
    ++refreshes;
    // The last session stays current once the list is used up. A refresh then still succeeds and
    // is still counted, but session() returns the same session as before.
    if (current_ + 1 < sessions_.size()) ++current_;
    return {};
  }
  int refreshes = 0;

 private:
  std::vector<SharedSession> sessions_;
  size_t current_ = 0;
};

TEST(AuthenticatedRequests, VersionOnePreparation) {
  auto session = make_session(nullptr);
  // POST with an empty body is still protected: a JweB of nothing.
  auto post = authenticated_request_encrypt(*session, "h", "/p", "POST", {}, true, false);
  ASSERT_TRUE(post.has_value());
  // Version 1 prepares neither an opener nor an authorization; the header is made when the request
  // is sent.
  EXPECT_FALSE(post->stl_opener || post->stl_authorization);
  auto record = crypto::JweB::from_json_bytes(text(post->body));
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->kid.as_str(), kSessionId);
  EXPECT_EQ(session->key().symmetric_key().decrypt_jweb(*record).value().size(), 0u);
  // GET and DELETE send nothing; encrypt_body off sends the body as it is.
  EXPECT_TRUE(
      authenticated_request_encrypt(*session, "h", "/p", "GET", {}, true, false)->body.empty());
  EXPECT_EQ(
      text(authenticated_request_encrypt(*session, "h", "/p", "PUT", bytes_of("{}"), false, false)
               ->body),
      "{}");
  EXPECT_EQ(session->next_request_id(), 7u);  // version 1 takes ids when sending
}

TEST(AuthenticatedRequests, VersionOneOpening) {
  auto session = make_session(nullptr);
  auto opened = authenticated_response_decrypt(*session, bytes_of(jweb_of(*session, "{\"a\":1}")),
                                               true, false, std::nullopt);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(text(*opened), "{\"a\":1}");
  // With decryption on, an answer that is valid JSON but no JweB is an error and is not passed
  // through as plain text. The error text hides the data it failed on.
  auto plain = authenticated_response_decrypt(*session, bytes_of("{}"), true, false, std::nullopt);
  ASSERT_FALSE(plain.has_value());
  EXPECT_EQ(to_text(plain.error()),
            "when decrypting request body: Jweb(BadEncoding(<redacted json data error>))");
  EXPECT_EQ(
      text(authenticated_response_decrypt(*session, bytes_of("raw"), false, false, std::nullopt)
               .value()),
      "raw");
}

TEST(AuthenticatedRequests, StlV2Preparation) {
  auto session = make_session(nullptr, 100);
  auto get = authenticated_request_encrypt(*session, "h", "/p?q=1", "GET", {}, true, true);
  ASSERT_TRUE(get.has_value());
  ASSERT_TRUE(get->stl_opener.has_value());
  // The opener carries the id that this request took, here the session's first one, so the answer
  // can be tied to its request.
  EXPECT_EQ(get->stl_opener->context.request_id, 100u);
  EXPECT_FALSE(get->body.empty());  // the envelope of an empty body
  ASSERT_TRUE(get->stl_authorization.has_value());
  EXPECT_TRUE(get->stl_authorization->starts_with("v2|"));

  auto plain =
      authenticated_request_encrypt(*session, "h", "/p", "POST", bytes_of("{}"), false, true);
  ASSERT_TRUE(plain.has_value());
  // With encrypt_body off there is nothing to open later, so no opener is made, yet the
  // authorization is still prepared and still uses up an id. That is why two preparations move the
  // counter from 100 to 102.
  EXPECT_FALSE(plain->stl_opener.has_value());
  EXPECT_EQ(text(plain->body), "{}");
  EXPECT_TRUE(plain->stl_authorization->starts_with("v2|"));
  EXPECT_EQ(session->next_request_id(), 102u);  // consecutive ids, taken at preparation
  // Without an opener the answer is handed back unopened.
  EXPECT_EQ(text(authenticated_response_decrypt(*session, bytes_of("x"), true, true, std::nullopt)
                     .value()),
            "x");
}

TEST(AuthenticatedRequests, SessionLayerHeaders) {
  auto fetcher = std::make_shared<FakeFetcher>();
  auto session = make_session(fetcher, 41);
  fetcher->answer(200, "a");
  fetcher->answer(200, "b");
  ASSERT_TRUE(
      k7_send_with_session_id("GET", "https://Example.com/x", {}, {}, std::nullopt, *session));
  // An authorization prepared earlier is sent as it stands, in place of a version 1 MAC.
  ASSERT_TRUE(
      k7_send_with_session_id("GET", "https://example.com/x", {}, {}, "v2|prepared", *session));
  auto bad = k7_send_with_session_id("GET", "no url", {}, {}, std::nullopt, *session);
  EXPECT_EQ(to_text(bad.error()),
            "attempting to send a request to a malformed URL: relative URL without a base");
  const auto seen = fetcher->seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].headers.at("X-Marrowind-Session-Id"), kSessionId);
  EXPECT_TRUE(seen[0].headers.at("X-Marrowind-MAC").starts_with("v1|41|"));
  EXPECT_EQ(seen[1].headers.at("X-Marrowind-MAC"), "v2|prepared");
  // Three calls used one id, from 41 to 42. The second brought its own authorization, and the
  // malformed URL failed before an id was taken.
  EXPECT_EQ(session->next_request_id(), 42u);
}

TEST(AuthenticatedRequests, ResendsOnceAfterUnauthorized) {
  auto fetcher = std::make_shared<FakeFetcher>();
  auto first = make_session(fetcher, 5, 1);
  auto second = make_session(fetcher, 900, 2);
  auto provider = std::make_unique<FakeProvider>(std::vector<SharedSession>{first, second});
  // Ownership moves into the client on the next line, so this pointer is good only while the
  // client keeps the provider.
  FakeProvider* p = provider.get();
  auto client = K7AuthenticatedClient::create(std::move(provider), "https://example.com/", nullptr,
                                              [] { return Result<bool, K7ClientError>(false); });
  ASSERT_TRUE(client.has_value());

  fetcher->answer(401, "");
  // Encrypted for the second session, so the call succeeds only if the resend also opens its
  // answer with the new key.
  fetcher->answer(200, jweb_of(*second, "{\"success\":true}"));
  auto ok = (*client)->send_expect_success(K7Request("POST", {"api", "v1", "thing"})
                                               .with_query({{"a", "b c"}})
                                               .with_body(bytes_of("{}")));
  ASSERT_TRUE(ok.has_value()) << to_text(ok.error());
  EXPECT_EQ(p->refreshes, 1);
  auto seen = fetcher->seen();
  ASSERT_EQ(seen.size(), 2u);
  // Path segments are joined to the base URL, and a space in a query value becomes %20, not a plus
  // sign.
  EXPECT_EQ(seen[0].url, "https://example.com/api/v1/thing?a=b%20c");
  EXPECT_TRUE(seen[0].headers.at("X-Marrowind-MAC").starts_with("v1|5|"));
  EXPECT_TRUE(seen[1].headers.at("X-Marrowind-MAC").starts_with("v1|900|"));
  EXPECT_NE(seen[0].body, seen[1].body);  // encrypted again with the new session

  // A second 401 is final: one refresh only.
  fetcher->answer(401, "");
  fetcher->answer(401, "");
  auto twice = (*client)->send(K7Request("GET", {"x"}));
  ASSERT_FALSE(twice.has_value());
  EXPECT_TRUE(twice.error().is(HttpStatusKind::kUnauthenticated));
  // Both totals include the earlier call: one refresh and two sends there, one refresh and two
  // sends here. The provider was already on its last session, so the refresh changed nothing and
  // the second 401 is returned.
  EXPECT_EQ(p->refreshes, 2);
  EXPECT_EQ(fetcher->seen().size(), 4u);

  // Other errors are not retried.
  fetcher->answer(429, "");
  EXPECT_TRUE((*client)->send(K7Request("GET", {"x"})).error().is(HttpStatusKind::kRateLimited));
  EXPECT_EQ(p->refreshes, 2);

  // Checks come before any session is asked for or anything is sent.
  EXPECT_EQ(to_text((*client)->send(K7Request("GET", {"x"}).with_body(bytes_of("1"))).error()),
            "request body unsupported for http method");
  // Two sends, two sends and one for the 429 make five; the GET with a body added none.
  EXPECT_EQ(fetcher->seen().size(), 5u);
}

TEST(AuthenticatedRequests, DecodingAndSwitch) {
  auto fetcher = std::make_shared<FakeFetcher>();
  auto session = make_session(fetcher);
  // The switch is asked while the client is being created, so its failure becomes the result of
  // create and no client exists.
  auto failing = K7AuthenticatedClient::create(
      std::make_unique<FakeProvider>(std::vector<SharedSession>{session}), "https://e.com/",
      nullptr,
      [] { return Result<bool, K7ClientError>(Err(K7ClientError::message("switch broke"))); });
  ASSERT_FALSE(failing.has_value());
  EXPECT_EQ(to_text(failing.error()), "switch broke");

  auto client = K7AuthenticatedClient::create(
      std::make_unique<FakeProvider>(std::vector<SharedSession>{session}), "https://e.com/",
      nullptr, [] { return Result<bool, K7ClientError>(false); });
  // A readable answer that says false has an error of its own, distinct from the next case, where
  // the field is missing and reading the body fails.
  fetcher->answer(200, jweb_of(*session, "{\"success\":false}"));
  EXPECT_EQ(to_text((*client)->send_expect_success(K7Request("GET", {"x"})).error()),
            "unexpected success response from server");
  fetcher->answer(200, jweb_of(*session, "{}"));
  EXPECT_EQ(to_text((*client)->send_expect_success(K7Request("GET", {"x"})).error()),
            "when deserializing HTTP responses into the corresponding types in authenticated "
            "requests: <redacted json data error>");
  // In array form the fields are given by position, so this reads as success being true.
  fetcher->answer(200, jweb_of(*session, "[true]"));
  EXPECT_TRUE((*client)->send_expect_success(K7Request("GET", {"x"})).has_value());
  // decrypt_response off: the answer as it came.
  fetcher->answer(200, "plain");
  K7Request raw("GET", {"x"});
  raw.decrypt_response = false;
  EXPECT_EQ(text((*client)->send(std::move(raw)).value()), "plain");
}

TEST(AuthenticatedRequests, SentLengthAndBoundedAnswers) {
  auto fetcher = std::make_shared<FakeFetcher>();
  auto session = make_session(fetcher);
  auto client = K7AuthenticatedClient::create(
      std::make_unique<FakeProvider>(std::vector<SharedSession>{session}), "https://e.com/",
      nullptr, [] { return Result<bool, K7ClientError>(false); });
  // A route's Content-Length describes the bytes that are actually sent.
  fetcher->answer(200, jweb_of(*session, "{}"));
  ASSERT_TRUE((*client)
                  ->send(K7Request("POST", {"x"})
                             .with_headers({{"Content-Length", "5"}})
                             .with_body(bytes_of("hello")))
                  .has_value());
  const auto sent = fetcher->seen().back();
  // The caller's value of 5 fits the plain "hello", but the body grows when it is encrypted. Had
  // the old length been kept, the receiver would stop reading after 5 bytes. The lookup in lower
  // case also finds a header that was given in mixed case.
  EXPECT_EQ(sent.headers.at("content-length"), std::to_string(sent.body.size()));
  EXPECT_GT(sent.body.size(), 5u);

  struct Case {
    const char* answer;
    bool fits;
  };
  // The bound applies to the opened body and is inclusive: "abcd" passes with a bound of 4
  // although its encrypted form is much longer, and "abcde" fails by one byte.
  for (const Case& c : {Case{"abcd", true}, Case{"abcde", false}}) {
    SCOPED_TRACE(c.answer);
    fetcher->answer(200, jweb_of(*session, c.answer));
    K7Request bounded("GET", {"x"});
    bounded.max_response_bytes = 4;
    auto r = (*client)->send(std::move(bounded));
    ASSERT_EQ(r.has_value(), c.fits);
    if (!c.fits) {
      EXPECT_EQ(to_text(r.error()), "response body larger than 4 bytes");
    }
  }
}

TEST(AuthenticatedRequests, ConcurrentRequestsTakeDistinctIds) {
  auto session = make_session(nullptr, 1);
  std::vector<std::thread> threads;
  // Each thread writes only its own 50 slots, thread 2 for example 100 to 149, so the vector needs
  // no lock and the session's counter is the one thing contended for.
  std::vector<uint64_t> ids(8 * 50);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) ids[t * 50 + i] = session->take_request_id();
    });
  for (auto& th : threads) th.join();
  std::sort(ids.begin(), ids.end());
  // After sorting, the ids must be exactly 1 to 400. A duplicate or a skipped id would shift a
  // value away from its index.
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], i + 1);
}

}  // namespace
}  // namespace qv::k7
