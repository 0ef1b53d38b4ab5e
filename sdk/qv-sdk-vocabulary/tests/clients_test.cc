#include "qv/sdk/clients.h"

#include <gtest/gtest.h>

#include "qv/encoding/encoding.h"

namespace qv::sdk {
namespace {

const std::string kKeyB64 = encoding::base64url_encode_nopad(std::vector<uint8_t>(32, 9));
const std::string kJwk =
    R"({"kty":"oct","kid":"k1","alg":"A256GCM","k":")" + kKeyB64 + R"(","ext":true})";

InjectedSession host_session(std::string uuid, std::string raw_key, std::string auk,
                             std::string throttle = "") {
  InjectedSession s;
  s.raw_url = "https://example.com/";
  s.uuid = SecretString(uuid);
  s.raw_key = SecretBuffer(std::string_view(raw_key));
  s.auk = SecretBuffer(std::string_view(auk));
  s.user_uuid = "user";
  s.next_request_id = 77;
  s.throttle_token = SecretString(throttle);
  return s;
}

GetSession answering(std::function<InjectedSession()> make) {
  return [make]() -> Result<InjectedSession, std::string> { return make(); };
}

InjectedSessionSource source(GetSession get) {
  return InjectedSessionSource("qvua", "ua", "Quorvane SDK/1", std::move(get), nullptr);
}

constexpr std::string_view kSid = "ABCDEFGHIJKLMNOPQRSTUVWXYA";

TEST(InjectedSessionSource, BuildsAFreshSessionEachTime) {
  int calls = 0;
  auto src = source(answering([&] {
    ++calls;
    return host_session(std::string(kSid), kJwk, kJwk, calls == 1 ? "tok" : "");
  }));
  auto first = src.session();
  ASSERT_TRUE(first.has_value()) << k7::to_text(first.error());
  EXPECT_EQ((*first)->session_id(), kSid);
  EXPECT_EQ((*first)->next_request_id(), 77u);
  EXPECT_EQ((*first)->key().symmetric_key().kid().as_str(), kSid);
  EXPECT_EQ((*first)->client().headers.at("QV-Throttling-Token"), "tok");
  EXPECT_EQ((*first)->client().client_header, "Quorvane SDK/1");
  (*first)->take_request_id();
  auto second = src.session();
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(first->get(), second->get());
  EXPECT_EQ((*second)->next_request_id(), 77u);  // its own counter
  EXPECT_TRUE((*second)->client().headers.empty());
  EXPECT_TRUE(src.refresh().has_value());
  EXPECT_EQ(calls, 2);  // refresh asks nothing
}

TEST(InjectedSessionSource, Failures) {
  struct Case {
    std::function<Result<InjectedSession, std::string>()> host;
    std::string error;
  };
  const Case cases[] = {
      {[] {
         return Result<InjectedSession, std::string>(Err(std::string("Desktop session expired")));
       },
       "DesktopSessionExpired"},
      {[] {
         return Result<InjectedSession, std::string>(
             Err(std::string("Failed to deserialize into InjectedSession")));
       },
       "Failed to deserialize into InjectedSession"},
      {[] { return Result<InjectedSession, std::string>(host_session("abc", kJwk, kJwk)); },
       "failed to deserialize injected session uuid"},
      {[] { return Result<InjectedSession, std::string>(host_session("A\"B", kJwk, kJwk)); },
       "failed to deserialize injected session uuid"},
      {[] {
         return Result<InjectedSession, std::string>(host_session(std::string(kSid), "{", kJwk));
       },
       "failed to deserialize injected session key"},
      {[] {
         return Result<InjectedSession, std::string>(
             host_session(std::string(kSid), kJwk + " {}", kJwk));
       },
       "failed to deserialize injected session key"},
      {[] {
         return Result<InjectedSession, std::string>(
             host_session(std::string(kSid), R"({"kid":"k","alg":"A256GCM"})", kJwk));
       },
       "failed to construct injected session"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    auto src = source(c.host);
    auto r = src.session();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(k7::to_text(r.error()), c.error);
  }
}

TEST(AccountUnlockKeySource, Forms) {
  auto key = crypto::SymmetricKey::from_jwk_bytes(kJwk).value();
  auto stored = AccountUnlockKeySource::stored(key).take_key();
  ASSERT_TRUE(stored.has_value());
  EXPECT_TRUE(std::equal(stored->raw().begin(), stored->raw().end(), key.raw().begin()));

  auto from = [](std::string auk) {
    return AccountUnlockKeySource::host_session(
               answering([auk] { return host_session(std::string(kSid), kJwk, auk); }))
        .take_key();
  };
  auto ok = from(kJwk + "\n");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->kid().as_str(), "k1");
  EXPECT_EQ(from(kJwk + " 1").error().kind(), crypto::CryptoError::Kind::kJsonError);
  EXPECT_EQ(from("").error().kind(), crypto::CryptoError::Kind::kJsonError);
  auto expired = AccountUnlockKeySource::host_session([]() -> Result<InjectedSession, std::string> {
    return Err(std::string("Desktop session expired"));
  });
  EXPECT_EQ(std::move(expired).take_key().error().kind(),
            crypto::CryptoError::Kind::kJwkBadEncoding);
}

TEST(AccountUnlockKeySource, TakenOnce) {
  int asked = 0;
  SignedInClient client(nullptr, AccountUnlockKeySource::host_session(answering([&] {
                          ++asked;
                          return host_session(std::string(kSid), kJwk, kJwk);
                        })));
  auto source = client.take_unlock_key_source();
  ASSERT_TRUE(source.has_value());
  EXPECT_FALSE(client.take_unlock_key_source().has_value());
  EXPECT_TRUE(std::move(*source).take_key().has_value());
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace qv::sdk
