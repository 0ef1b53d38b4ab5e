// The host's end-to-end cases that both back ends run (host_e2e.h): a
// stand-in browser starts the host, the stand-in desktop application serves
// its pipe.
#include <string>
#include <thread>

#include "host_e2e.h"

namespace qv::host_e2e {
namespace {

TEST_F(HostTest, RelaysRequestsAnswersAndNotifications) {
  start(R"({"host":{
    "on_connect":[{"json":{"type":"Notification","content":{"type":"LockStateChanged","content":"Locked"}}}],
    "rules":[
      {"match":{"invocation":"NmLockState"},"reply":[{"json":{"type":"Success","content":{"callbackId":"$callbackId",
        "response":{"type":"NmLockState","content":{"lockState":"Unlocked"}},"browser_state":{"type":"Known"}}}}]},
      {"match":{"invocation":"NmOfflineStatus"},"reply":[{"json":{"unknown":true,"callbackId":"$callbackId"}},
        {"json":{"unknown":true}}, {"json":{"type":"NotificationModern","content":{"content":{"type":"AppQuit"},
        "browser_state":{"type":"Unknown"},"timestamp":"2026-01-02T03:04:05.5+01:30"}}}]}
    ]}})");
  ASSERT_TRUE(send(R"({"callbackId":1,"invocation":{"type":"NmLockState"}})"));
  // The greeting of the connection comes first, re-written from its decoded form.
  EXPECT_EQ(next(),
            R"({"type":"Notification","content":{"type":"LockStateChanged","content":"Locked"}})");
  EXPECT_EQ(
      next(),
      R"({"type":"Success","content":{"callbackId":1,"response":{"type":"NmLockState","content":{"lockState":"Unlocked"}},"browser_state":{"type":"Known"}}})");
  // Unknown JSON with a callbackId is answered UnknownInvocation, without one it is dropped.
  ASSERT_TRUE(send(R"({"callbackId":12,"invocation":{"type":"NmOfflineStatus"}})"));
  EXPECT_EQ(
      next(),
      R"({"type":"BrowserSupport","content":{"callbackId":12,"response":"UnknownInvocation","browser_state":{"type":"Known"}}})");
  EXPECT_EQ(
      next(),
      R"({"type":"NotificationModern","content":{"content":{"type":"AppQuit"},"browser_state":{"type":"Unknown"},"timestamp":"2026-01-02T03:04:05.5+01:30"}})");
  EXPECT_EQ(end(), 0);
}

TEST_F(HostTest, PipelinedLargeRequestsAreAllAnswered) {
  // Far more in flight than the pipe's buffers hold: the host keeps relaying
  // answers while a request's write waits for the application to read.
  const std::string pad(60'000, 'y');
  start(
      R"({"host":{"rules":[{"match":{"invocation":"NmNativeAutofill"},"reply":[{"json":{"type":"Success",
    "content":{"callbackId":"$callbackId","response":{"type":"NmNativeAutofill","content":{"type":"generatedPassword","content":")" +
      pad + R"("}}}}}]}]}})");
  constexpr int kRequests = 64;
  std::thread writer([this] {
    for (int id = 1; id <= kRequests; ++id)
      send(
          R"({"callbackId":)" + std::to_string(id) +
          R"(,"invocation":{"type":"NmNativeAutofill","content":{"type":"getResource","content":")" +
          std::string(60'000, 'x') + R"("}}})");
  });
  for (int id = 1; id <= kRequests; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(
        next(),
        R"({"type":"Success","content":{"callbackId":)" + std::to_string(id) +
            R"(,"response":{"type":"NmNativeAutofill","content":{"type":"generatedPassword","content":")" +
            pad + R"("}},"browser_state":{"type":"Known"}}})");
  }
  writer.join();
  EXPECT_EQ(end(), 0);
}

// String payloads pass through as they came where that is how they are
// written anyway; other escapes come out in the writer's one form.
// An application that keeps its pipe open but stops reading after the first
// request: the host's writes stall with far more requests queued behind
// them than the pipe holds. Once the browser closes its input, the requests
// still owed get the host's short grace, then it ends as usual.
TEST_F(HostTest, ClosedInputEndsTheHostWhileTheApplicationStopsReading) {
  start(R"({"host":{"rules":[{"then":"stop_reading"}]}})");
  for (int id = 1; id <= 1000; ++id)
    ASSERT_TRUE(
        send(R"({"callbackId":)" + std::to_string(id) + R"(,"invocation":{"type":"Lock"}})"));
  EXPECT_EQ(end(), 0);
}

TEST_F(HostTest, PayloadStringsComeOutInTheWritersForm) {
  start(R"({"host":{"rules":[
    {"match":{"invocation":"NmSendOrrinexCredentialBundle"},"reply":[{"json":{"type":"Success",
      "content":{"callbackId":"$callbackId","response":{"type":"NmSendOrrinexCredentialBundle",
      "content":{"type":"AccountNotFound","content":"$request:/invocation/content/psk"}}}}}]},
    {"match":{"invocation":"NmLockState"},"reply":[{"text":"{\"type\":\"Success\",\"content\":{\"callbackId\":2,\"response\":{\"type\":\"NmSendOrrinexCredentialBundle\",\"content\":{\"type\":\"AccountLocked\",\"content\":\"\\/b\\u00E9\\u001F\\n\\\"x\"}}}}"}]}
    ]}})");
  ASSERT_TRUE(send(
      R"({"callbackId":1,"invocation":{"type":"NmSendOrrinexCredentialBundle","content":{"accountUuid":"a","psk":"p\/\u00e9\u0008\\ é","localKeypair":"k","remotePubKey":"r"}}})"));
  EXPECT_EQ(
      next(),
      R"({"type":"Success","content":{"callbackId":1,"response":{"type":"NmSendOrrinexCredentialBundle","content":{"type":"AccountNotFound","content":"p/é\b\\ é"}},"browser_state":{"type":"Known"}}})");
  ASSERT_TRUE(send(R"({"callbackId":2,"invocation":{"type":"NmLockState"}})"));
  EXPECT_EQ(
      next(),
      R"({"type":"Success","content":{"callbackId":2,"response":{"type":"NmSendOrrinexCredentialBundle","content":{"type":"AccountLocked","content":"/bé\u001f\n\"x"}},"browser_state":{"type":"Known"}}})");
  EXPECT_EQ(end(), 0);
}

TEST_F(HostTest, UnknownBrowserMessageWithCallbackIdIsAnsweredByTheHost) {
  start(R"({"host":{"rules":[]}})");
  ASSERT_TRUE(send(R"({"callbackId":5,"invocation":{"type":"NoSuchThing"}})"));
  EXPECT_EQ(
      next(),
      R"({"type":"BrowserSupport","content":{"callbackId":5,"response":"UnknownInvocation","browser_state":{"type":"Known"}}})");
  EXPECT_EQ(end(), 0);
}

TEST_F(HostTest, ApplicationWithoutItsPipeIsNotRunning) {
  // The application runs (its process is there and signed) but serves no host
  // pipe: one attempt, no start, and the answer says it is not running.
  start(R"({"sdk":{"rules":[]}})");
  ASSERT_TRUE(send(R"({"callbackId":7,"invocation":{"type":"NmShowUnlock"}})"));
  EXPECT_EQ(
      next(),
      R"({"type":"BrowserSupport","content":{"callbackId":7,"response":"MainAppNotRunning","browser_state":{"type":"Known"}}})");
  EXPECT_EQ(end(), 0);
}

TEST_F(HostTest, PipeClosingMidFrameSendsAppQuitAndTheNextRequestReconnects) {
  start(R"({"host":{"rules":[
    {"match":{"invocation":"NmLockState"},"then":"close_mid_frame"},
    {"reply":[{"json":{"type":"Success","content":{"callbackId":"$callbackId","response":{"type":"Nothing"},
      "browser_state":{"type":"Known"}}}}]}]}})");
  ASSERT_TRUE(send(R"({"callbackId":1,"invocation":{"type":"NmLockState"}})"));
  EXPECT_THAT(next(), host_notification(R"({"type":"AppQuit"})", R"({"type":"Known"})"));
  ASSERT_TRUE(send(R"({"callbackId":2,"invocation":{"type":"Lock"}})"));
  EXPECT_EQ(
      next(),
      R"({"type":"Success","content":{"callbackId":2,"response":{"type":"Nothing"},"browser_state":{"type":"Known"}}})");
  EXPECT_EQ(end(), 0);
}

TEST_F(HostTest, UnsignedParentIsRefused) {
  start(R"({"host":{"rules":[]}})", /*publisher=*/"");
  EXPECT_THAT(next(),
              host_notification(
                  R"({"type":"BrowserVerificationFailed","content":"BrowserSignatureInvalid"})",
                  R"({"type":"Unknown"})"));
  EXPECT_EQ(end(), 1);
}

TEST_F(HostTest, NoAllowedOriginEndsAtOnceWithoutAFrame) {
  start(R"({"host":{"rules":[]}})", "Google LLC",
        {"x", "chrome-extension://KJDEIIHIFJDOBCMLNOJECADDJNFIKKCD/"});
  EXPECT_TRUE(output_ends());
  EXPECT_EQ(wait_exit(), 1);
}

TEST_F(HostTest, UntrustedPublisherWaitsForAuthorizationAndEndsWithItsInput) {
  start(R"({"host":{"rules":[]}})", "AB");
  EXPECT_THAT(next(), host_notification(
                          R"({"type":"BrowserVerificationFailed","content":"UnknownBrowser"})",
                          R"({"type":"Untrusted","content":{"id":"QUI"}})"));
  // The browser going away ends the wait instead of leaving the host behind.
  EXPECT_EQ(end(), 0);
}

struct PartnerCase {
  const char* name;
  const char* partner_script;
  const char* response;
  bool waits_out_the_limit = false;
  friend void PrintTo(const PartnerCase& c, std::ostream* os) { *os << c.name; }
};

class PartnerAuthorizationTest : public HostTest,
                                 public ::testing::WithParamInterface<PartnerCase> {};

TEST_P(PartnerAuthorizationTest, AnswersAndEnds) {
  const PartnerCase& c = GetParam();
  if (c.waits_out_the_limit && partner_limit_fixed()) GTEST_SKIP() << partner_limit_fixed();
  start(std::string(R"({"host":{"rules":[]},"partner":)") + c.partner_script + "}", "AB", {kOrigin},
        {"QV_TEST_PARTNER_LIMIT_MS=300"});
  EXPECT_THAT(next(), host_notification(
                          R"({"type":"BrowserVerificationFailed","content":"UnknownBrowser"})",
                          R"({"type":"Untrusted","content":{"id":"QUI"}})"));
  ASSERT_TRUE(send(R"({"callbackId":3,"invocation":{"type":"NmAuthorizePartnerBrowser"}})"));
  EXPECT_EQ(next(),
            std::string(R"({"type":"BrowserSupport","content":{"callbackId":3,"response":")") +
                c.response + R"(","browser_state":{"type":"Untrusted","content":{"id":"QUI"}}}})");
  EXPECT_EQ(wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PartnerAuthorizationTest,
    ::testing::Values(PartnerCase{"Reply", R"({"then":"reply","reply":{"text":"ok"}})",
                                  "PartnerBrowserAuthorizationSuccess"},
                      PartnerCase{"EmptyReply", R"({"then":"reply","reply":{"text":""}})",
                                  "PartnerBrowserAuthorizationSuccess"},
                      PartnerCase{"Closed", R"({"then":"close"})",
                                  "PartnerBrowserAuthorizationFailure"},
                      PartnerCase{"SilentPastTheLimit", R"({"then":"silence"})",
                                  "PartnerBrowserAuthorizationFailure", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostTest, PartnerAuthorizationWithoutTheServiceFails) {
  start(R"({"host":{"rules":[]}})", "AB");
  ASSERT_TRUE(next());
  ASSERT_TRUE(send(R"({"callbackId":4,"invocation":{"type":"NmAuthorizePartnerBrowser"}})"));
  EXPECT_EQ(
      next(),
      R"({"type":"BrowserSupport","content":{"callbackId":4,"response":"PartnerBrowserAuthorizationFailure","browser_state":{"type":"Untrusted","content":{"id":"QUI"}}}})");
  EXPECT_EQ(wait_exit(), 0);
}

TEST_F(HostTest, UserVerificationAnswersAndEnds) {
  constexpr const char* kEnabled = R"({"security.authenticatedUnlock.enabled":true})";
  struct Case {
    const char* settings;  // nullptr: no file
    const char* response;
  };
  const Case cases[] = {
      {nullptr, R"({"type":"UVFailure","content":"BiometryUnavailable"})"},
      {R"({"security.authenticatedUnlock.enabled":"true"})",
       R"({"type":"UVFailure","content":"BiometryUnavailable"})"},
      {R"({"security":{"authenticatedUnlock":{"enabled":true}}})",
       R"({"type":"UVFailure","content":"BiometryUnavailable"})"},
      // Enabled: Windows Hello answers, and the machine has no Hello device.
      {kEnabled, R"({"type":"UVFailure","content":"VerificationFailure"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings ? c.settings : "no settings file");
    expect_user_verification(c.settings, c.response);
  }
}

}  // namespace
}  // namespace qv::host_e2e
