/*
 * Drives the sign-in exchange against a scripted fetcher, then the refresher that repeats it.
 * run_flow answers each request by its path and returns the result with the recorded requests, so
 * a test can check both the error and how far the flow got. The steps are a lookup, a device step
 * and second lookup if the status asks for them, then the SRP start and the key confirmation.
 * Reading of the lookup answer is tested directly, without a fetcher. The refresher test replaces
 * the flow with CountingSignIn, whose session numbers show which sign-in produced the current
 * session.
 */
#include "qv/k7/sign_in.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <thread>

#include "fake_fetcher.h"
#include "qv/k7/session_refresher.h"

namespace qv::k7 {
namespace {

using testing::FakeFetcher;
using testing::SeenRequest;

// Two different valid ids, so a test can tell whether a request carried the id of the first or the
// second lookup.
constexpr std::string_view kSid1 = "AAAAAAAAAAAAAAAAAAAAAAAAQA";
constexpr std::string_view kSid2 = "AAAAAAAAAAAAAAAAAAAAAAAAYA";
const std::string kUserAuth =
    R"({"alg":"PBES2g-HS256","iterations":100000,"method":"SRPg-4096","salt":"AAAA"})";

// The key text splits into version A3, id ABCDEF and a 26-character secret. The lookup body
// carries the first two as skFormat and skid, but not the secret.
SignInCredentials credentials() {
  SignInCredentials c;
  c.sign_in_address = "https://example.com/";
  c.email = "robot@example.com";
  c.secret_key = crypto::SecretKey::parse("A3ABCDEF23456789ABCDEFGHJKLMNPQRST").value();
  return c;
}

// The id dev1 is also part of the reauthorize path that run_flow answers, so changing it here
// alone would turn that request into a 404.
DeviceRegistration device() {
  return DeviceRegistration{
      "dev1", DeviceBody{"dev1", "Quorvane SDK", "81228025", "n", "x86_64", "Linux", "6", "ua"}};
}

// An empty status or sid leaves its member out instead of sending an empty string. The extra text
// goes after userAuth and must bring its own leading comma.
std::string lookup(std::string_view status, std::string_view sid, std::string extra = "") {
  std::string out = "{";
  if (!status.empty()) out += "\"status\":\"" + std::string(status) + "\",";
  if (!sid.empty()) out += "\"sessionID\":\"" + std::string(sid) + "\",";
  out += "\"userAuth\":" + kUserAuth + extra + "}";
  return out;
}

// Answers each route from a script: the n-th lookup gets lookups[n].
struct Script {
  // When these run out, further lookups get {}, which has neither a status nor a session id.
  std::vector<std::string> lookups;
  // This default B is zero, which the flow refuses, so a script that keeps it gets no further than
  // POST /api/v2/auth. Scripts that must reach confirm-key set 02 instead.
  std::string srp_start = R"({"userB":"00"})";
  std::string confirm = R"({"serverVerifyHash":"AAAA"})";
  int register_status = 200;
};

struct FlowRun {
  Result<SignInResult, K7ClientError> result;
  std::vector<SeenRequest> seen;
};

FlowRun run_flow(Script script, std::optional<SharedString> expected = std::nullopt,
                 DeviceRegistration dev = device()) {
  auto fetcher = std::make_shared<FakeFetcher>();
  size_t lookups = 0;
  // The handler refers to script and the lookup counter, which are locals, so the fetcher must not
  // be called once run_flow has returned.
  fetcher->handle([&](const SeenRequest& r) -> FakeFetcher::Answer {
    const std::string path = r.url.substr(std::string("https://example.com").size());
    if (path == "/api/v3/auth/start") {
      // Only lookups advance the index, so a device step in between does not use up an entry.
      const size_t i = lookups++;
      return testing::ok(i < script.lookups.size() ? script.lookups[i] : "{}");
    }
    if (path == "/api/v1/device") return testing::ok("{\"ok\":1}", script.register_status);
    if (path == "/api/v1/device/dev1/reauthorize") return testing::ok("null");
    if (path == "/api/v2/auth") return testing::ok(script.srp_start);
    if (path == "/api/v2/auth/confirm-key") return testing::ok(script.confirm);
    return testing::ok("", 404);
  });
  K7Connection connection{"qvua", "ua", "Quorvane SDK/1.0", fetcher, {}};
  SecretBuffer x(512);
  // The buffer is a 512-byte number with its lowest byte last, so this makes x equal to 0x42,
  // small but not zero.
  x[511] = 0x42;
  auto result = sign_in_flow(connection, credentials(), x, expected, dev, nullptr, false);
  return FlowRun{std::move(result), fetcher->seen()};
}

std::string error_of(const FlowRun& r) {
  return r.result ? std::string("ok") : to_text(r.result.error());
}

std::vector<std::string> paths(const FlowRun& r) {
  std::vector<std::string> out;
  for (const auto& s : r.seen) out.push_back(s.method + " " + s.url.substr(19));
  return out;
}

// Both runs fail after the lookup because {} has no session id; only the recorded request matters
// here. The userUuid member appears only when an expected user is passed.
TEST(SignInFlow, LookupBodies) {
  FlowRun first = run_flow({{"{}"}});
  ASSERT_FALSE(first.seen.empty());
  EXPECT_EQ(first.seen[0].body,
            R"({"email":"robot@example.com","skFormat":"A3","skid":"ABCDEF","deviceUuid":"dev1"})");
  FlowRun again = run_flow({{"{}"}}, SharedString::copy_of("user-1"));
  EXPECT_EQ(
      again.seen[0].body,
      R"({"email":"robot@example.com","skFormat":"A3","skid":"ABCDEF","deviceUuid":"dev1","userUuid":"user-1"})");
}

// Each case gives the full error text and the exact list of requests, so a check that moves behind
// a later request fails the test even if its message stays the same.
TEST(SignInFlow, FailuresBeforeTheSession) {
  struct Case {
    std::string name;
    Script script;
    std::string error;
    std::vector<std::string> requests;
  };
  const std::string start = "POST /api/v3/auth/start";
  // Status and key id are compared with their letter case, so DEVICE-DELETED is unknown and abcdef
  // does not match ABCDEF. A missing status beside a session id counts as ok, which lets the later
  // cases reach the user auth checks. There 9999 iterations are refused, while 10000 passes and
  // the flow goes on to the salt or the method.
  const Case cases[] = {
      {"no status, no session id",
       {{"{\"userAuth\":" + kUserAuth + "}"}},
       "no session id present in auth lookup response",
       {start}},
      {"ok without session id",
       {{lookup("ok", "")}},
       "no session id found in auth lookup response",
       {start}},
      {"unknown status",
       {{lookup("DEVICE-DELETED", kSid1)}},
       "unknown device status returned by auth lookup",
       {start}},
      {"still unregistered",
       {{lookup("device-not-registered", kSid1), lookup("device-not-registered", kSid2)}},
       "could not register this device",
       {start, "POST /api/v1/device", start}},
      {"still deleted",
       {{lookup("device-deleted", kSid1), lookup("device-deleted", kSid2)}},
       "the encountered problem is specific to your current device: cannot reauthorize this "
       "device because it was deleted in the meantime. re-try authentication",
       {start, "PUT /api/v1/device/dev1/reauthorize", start}},
      {"secret key id differs in case",
       {{lookup("ok", kSid1, R"(,"accountKeyUuid":"abcdef")")}},
       "secret key from lookup response did not match local sk",
       {start}},
      {"no user auth",
       {{R"({"status":"ok","sessionID":")" + std::string(kSid1) + "\"}"}},
       "bad service account token, please rotate it: invalid user auth parameters within token",
       {start}},
      {"9999 iterations",
       {{R"({"sessionID":")" + std::string(kSid1) +
         R"(","userAuth":{"alg":"a","iterations":9999,"method":"SRPg-4096","salt":"AAAA"}})"}},
       "when validating pbkdf2 iteration parameters: InvalidPbkdf2Iterations(9999)",
       {start}},
      {"salt not base64url",
       {{R"({"sessionID":")" + std::string(kSid1) +
         R"(","userAuth":{"alg":"a","iterations":10000,"method":"SRPg-4096","salt":"a+b/"}})"}},
       "decoding of salt from base64url",
       {start}},
      {"method unsupported",
       {{R"({"sessionID":")" + std::string(kSid1) +
         R"(","userAuth":{"alg":"a","iterations":10000,"method":"SRP-2048","salt":"AAAA"}})"}},
       "when starting SRP auth: SRP authentication method unsupported",
       {start}},
      {"B is zero",
       {{lookup("ok", kSid1)}},
       "receiving the bigB from the SRP exchange: Incorrect user B received from the server",
       {start, "POST /api/v2/auth"}},
      {"B not hex",
       {{lookup("", kSid1)}, R"({"userB":"xyz"})"},
       "when deserializing HTTP responses into the corresponding types in unauthenticated "
       "request: <redacted json data error>",
       {start, "POST /api/v2/auth"}},
      {"server proof of 31 bytes",
       {{lookup("", kSid1)},
        R"({"userB":"02"})",
        R"({"serverVerifyHash":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})"},
       "verifying the server hash in the SRP exchange: Server hash was invalid, shared key "
       "mismatch",
       {start, "POST /api/v2/auth", "POST /api/v2/auth/confirm-key"}},
      {"server proof not base64url",
       {{lookup("", kSid1)}, R"({"userB":"02"})", R"({"serverVerifyHash":"+"})"},
       "when deserializing HTTP responses into the corresponding types in unauthenticated "
       "request: <redacted json data error>",
       {start, "POST /api/v2/auth", "POST /api/v2/auth/confirm-key"}},
  };
  // B and the server proof can each fail in two ways. The texts xyz and + cannot be decoded, so
  // reading the answer fails with a redacted message; 00 and the 31-byte proof decode well and are
  // refused by the SRP step.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlowRun r = run_flow(c.script);
    EXPECT_EQ(error_of(r), c.error);
    EXPECT_EQ(paths(r), c.requests);
  }
}

// After a device step only the same status again is an error. The other device status is accepted
// and the flow moves on, so each of the first two runs mixes the two to get as far as SRP.
TEST(SignInFlow, DeviceStepHeadersAndBodies) {
  // Registered, then a lookup whose "device-deleted" is taken as it is.
  FlowRun reg =
      run_flow({{lookup("device-not-registered", kSid1), lookup("device-deleted", kSid2)}});
  // The requests are 0 lookup, 1 device step, 2 second lookup and 3 SRP start; the assert keeps
  // the indexing below in range.
  ASSERT_GE(reg.seen.size(), 4u);
  EXPECT_EQ(reg.seen[1].body,
            R"({"uuid":"dev1","clientName":"Quorvane SDK","clientVersion":"81228025","name":"n",)"
            R"("model":"x86_64","osName":"Linux","osVersion":"6","userAgent":"ua"})");
  // The registration carries the id of the first lookup, while the SRP start must carry the one
  // from the second.
  EXPECT_EQ(reg.seen[1].headers.at("X-Marrowind-Session-Id"), kSid1);
  EXPECT_EQ(reg.seen[3].url, "https://example.com/api/v2/auth");
  EXPECT_EQ(reg.seen[3].headers.at("X-Marrowind-Session-Id"), kSid2);
  EXPECT_TRUE(reg.seen[3].body.starts_with("{\"userA\":\""));

  FlowRun reauth =
      run_flow({{lookup("device-deleted", kSid1), lookup("device-not-registered", kSid2)}});
  ASSERT_GE(reauth.seen.size(), 4u);
  EXPECT_EQ(reauth.seen[1].method, "PUT");
  // Reauthorizing sends no body, as the path already names the device.
  EXPECT_EQ(reauth.seen[1].body, "");
  EXPECT_EQ(reauth.seen[3].headers.at("X-Marrowind-Session-Id"), kSid2);

  // The OS cannot be described: nothing is registered.
  DeviceRegistration bad{"dev1", Err(std::string("The OS name is invalid: plan9"))};
  FlowRun no_os =
      run_flow({{lookup("device-not-registered", kSid1)}}, std::nullopt, std::move(bad));
  // The stored error comes out where the registration would have been sent, so the lookup stays
  // the only request.
  EXPECT_EQ(error_of(no_os), "when registering device: The OS name is invalid: plan9");
  EXPECT_EQ(no_os.seen.size(), 1u);

  // A registration answer must be JSON.
  Script empty_answer{{lookup("device-not-registered", kSid1)}};
  auto fetcher = std::make_shared<FakeFetcher>();
  // The lookup is answered first, then the registration with status 200 and no text. The flow ends
  // on that empty answer, before SRP, so the content of x plays no part.
  fetcher->answer(200, lookup("device-not-registered", kSid1));
  fetcher->answer(200, "");
  K7Connection connection{"q", "u", "c", fetcher, {}};
  auto r = sign_in_flow(connection, credentials(), SecretBuffer(512), std::nullopt, device(),
                        nullptr, false);
  EXPECT_EQ(to_text(r.error()),
            "when deserializing HTTP responses into the corresponding types in unauthenticated "
            "request: EOF while parsing a value at line 1 column 0");
}

TEST(SignInRecords, AuthResponseReading) {
  auto read = [](std::string_view text) -> std::string {
    auto r = json::from_json<AuthResponse>(text);
    return r ? "ok" : std::string(r.error().message());
  };
  // All six members are optional, and the record can be read from an object or, by position, from
  // an array. The array must have all six places, though each may be null.
  EXPECT_EQ(read("{}"), "ok");
  EXPECT_EQ(read("[null,null,null,null,null,null]"), "ok");
  EXPECT_EQ(read("[null,null,null,null,null]"),
            "invalid length 5, expected struct AuthResponse with 6 elements");
  EXPECT_EQ(read(R"({"status":"ok","status":"ok"})"), "duplicate field `status`");
  // Unknown members are skipped together with their nested values. Names are matched by letter
  // case, so sessionid is unknown too; read as sessionID, its value abc would give
  // InvalidEncoding.
  EXPECT_EQ(read(R"({"x":[{"a":[1,{}]}],"sessionid":"abc"})"), "ok");
  EXPECT_EQ(read(R"({"sessionID":"AAAAAAAAAAAAAAAAAAAAAAA"})"), "InvalidEncoding");
  EXPECT_EQ(read(R"({"sessionID":"abc"})"), "InvalidEncoding");
  EXPECT_EQ(read(R"({"newEmail":""})"), "The address was zero-length.");
  EXPECT_EQ(read(R"({"userAuth":{"alg":"a","iterations":1,"method":"m"}})"),
            "missing field `salt`");

  auto r = json::from_json<AuthResponse>(
      R"({"status":"Device-Deleted","sessionID":null,"accountKeyUuid":"K","newHost":"h"})");
  ASSERT_TRUE(r.has_value());
  ASSERT_TRUE(r->status.has_value());
  // An unlisted status does not fail the read: the text is kept and known stays empty, which
  // leaves it to the flow to report it.
  EXPECT_FALSE(r->status->known.has_value());
  EXPECT_EQ(r->status->text, "Device-Deleted");
  EXPECT_FALSE(r->session_id.has_value());

  // Padding on the salt is tolerated: AAAA== decodes like AAAA, which is 24 zero bits or three
  // zero bytes.
  auto salt = validate_user_auth({"a", 10000, "m", "AAAA=="});
  ASSERT_TRUE(salt.has_value());
  EXPECT_EQ(salt->salt, (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(to_text(validate_user_auth({"a", 5000, "m", "AAAA"}).error()),
            "when validating pbkdf2 iteration parameters: InvalidPbkdf2Iterations(5000)");
}

// A sign-in stand-in for the refresher: counts calls, waits when asked to.
struct CountingSignIn {
  // Raised before the wait, so the test can see that a sign-in is running while release is still
  // false.
  std::atomic<int> calls{0};
  std::mutex mu;
  std::condition_variable cv;
  bool release = true;
  bool fail = false;

  // The id becomes the session's request id, which the test reads back to tell sessions apart.
  SharedSession make(uint64_t id) {
    auto key = crypto::SessionKey::from_raw(std::string(kSid1), std::vector<uint8_t>(32, 3));
    return std::make_shared<K7Session>(std::move(*key), K7Connection{}, id);
  }
  // The returned function holds this, so the struct must outlive the refresher; the test declares
  // it first for that reason.
  SessionRefresher::SignIn fn() {
    return [this](K7Connection, const SignInCredentials& c, const SecretBuffer& x,
                  const std::optional<SharedString>& user, const DeviceRegistration&,
                  std::shared_ptr<throttle_token::ThrottleToken>,
                  bool) -> Result<SignInResult, K7ClientError> {
      // This must hold on later calls too, although the result below returns an empty user. The
      // refresher therefore has to keep the user of its first result.
      EXPECT_EQ(user->view(), "user-1");
      const int n = ++calls;
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return release; });
      if (fail) return Err(K7ClientError::message("sign-in failed"));
      // Call n yields session 1000 + n, and a failed call uses up its number as well.
      return SignInResult{make(1000 + n), SignInInputs{c.clone(), x.clone(), SharedString()}};
    };
  }
};

TEST(SessionRefresher, OneSignInForConcurrentRefreshes) {
  CountingSignIn s;
  SessionRefresher refresher(SignInResult{s.make(1), SignInInputs{credentials(), SecretBuffer(512),
                                                                  SharedString::copy_of("user-1")}},
                             device(), nullptr, false, s.fn());
  {
    // Closed before a thread starts, so the first sign-in cannot finish until the others have had
    // time to join it.
    std::lock_guard lock(s.mu);
    s.release = false;
  }
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  // One thread signs in and three should share its result. A thread that came after the sign-in
  // had ended would start another, and the count of 1 below would fail.
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { ok += refresher.refresh().has_value(); });
  // Released once the other three wait behind the running sign-in.
  while (s.calls.load() == 0 || refresher.refreshes_waiting() < 3) std::this_thread::yield();
  {
    // Setting release under the lock keeps the change from falling between the waiter's check and
    // its sleep, where the notify would be lost.
    std::lock_guard lock(s.mu);
    s.release = true;
  }
  s.cv.notify_all();
  for (auto& t : threads) t.join();
  EXPECT_EQ(s.calls.load(), 1);
  EXPECT_EQ(ok.load(), 4);
  EXPECT_EQ(refresher.session().value()->next_request_id(), 1001u);

  // A failed sign-in keeps the session; the next refresh signs in again.
  s.fail = true;
  EXPECT_EQ(to_text(refresher.refresh().error()), "sign-in failed");
  EXPECT_EQ(refresher.session().value()->next_request_id(), 1001u);
  s.fail = false;
  EXPECT_TRUE(refresher.refresh().has_value());
  EXPECT_EQ(s.calls.load(), 3);
  // The calls were one good, one failed and one good, so the session is 1003 and none was made for
  // 1002.
  EXPECT_EQ(refresher.session().value()->next_request_id(), 1003u);
}

}  // namespace
}  // namespace qv::k7
