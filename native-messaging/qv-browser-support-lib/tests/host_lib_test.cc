// Table tests of the host library's rules: the origin table, the stored
// custom browsers, and reconnection (which requests start the application,
// and how often a start is waited for), with the pipe and the application
// faked through the relay's seams.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <source_location>
#include <thread>
#include <string>
#include <string_view>
#include <vector>

#include "qv/browser_support/answers.h"
#include "qv/browser_support/app_pipe.h"
#include "qv/browser_support/custom_browsers.h"
#include "qv/browser_support/errors.h"
#include "qv/browser_support/relay.h"
#include "qv/browser_support/stdio.h"
#include "qv/browser_support/verification.h"
#include "pipe_pair.h"

namespace {

namespace bs = qv::browser_support;
using namespace std::chrono_literals;

// --- Error records -------------------------------------------------------------

// A record names where the failure was raised: the caller of
// wrap_error_with_backtrace, and for wrap_error_with_backtrace_small the
// parent check in browser verification; neither carries a context.
TEST(HostErrorTest, RecordsNameWhereTheFailureWasRaised) {
  const auto at = [](const bs::HostError& e) {
    return std::string(e.location().file_name()) + ":" + std::to_string(e.location().line());
  };
  const int line = __LINE__ + 1;
  const auto raised = bs::wrap_error_with_backtrace(bs::BrowserSupportError::unknown_browser("x"));
  EXPECT_EQ(at(raised), std::string(__FILE__) + ":" + std::to_string(line));
  EXPECT_EQ(raised.context(), std::nullopt);
  const auto parent = bs::wrap_error_with_backtrace_small(
      qv::platform::CertificateError::win_api(qv::platform::WindowsError::from_win32(5)));
  EXPECT_THAT(parent.location().file_name(), ::testing::EndsWith("/src/verification.cc"));
  EXPECT_EQ(parent.context(), std::nullopt);
}

// --- Origins --------------------------------------------------------------------

TEST(OriginTest, FirstArgumentInTheTableDecides) {
  const std::string chromium(bs::builtin_origins()[0].text);
  const std::string firefox(bs::builtin_origins()[6].text);
  std::string upper = chromium;
  upper[19] = static_cast<char>(upper[19] - 'a' + 'A');
  std::string not_text = chromium;
  not_text[20] = '\xff';
  // As the refusal shows it: the byte that is not text as U+FFFD.
  const std::string not_text_shown = chromium.substr(0, 20) + "\xEF\xBF\xBD" + chromium.substr(21);
  struct Case {
    std::vector<std::string> args;
    std::optional<bs::OriginKind> kind;  // nullopt: refused with the context below
    std::string context;
  };
  const Case cases[] = {
      {{"x", chromium}, bs::OriginKind::kChromium, ""},
      {{firefox, chromium}, bs::OriginKind::kFirefox, ""},
      {{chromium, firefox}, bs::OriginKind::kChromium, ""},
      {{upper}, std::nullopt, "[\"" + upper + "\"] doesn't match any valid extension ids"},
      {{"x", "y"}, std::nullopt, R"(["x", "y"] doesn't match any valid extension ids)"},
      {{}, std::nullopt, "[] doesn't match any valid extension ids"},
      {{"a\"b\\c\n"}, std::nullopt, R"(["a\"b\\c\n"] doesn't match any valid extension ids)"},
      // Bytes that are not text never match, even beside a valid prefix.
      {{not_text, chromium + "/"},
       std::nullopt,
       "[\"" + not_text_shown + "\", \"" + chromium + "/\"] doesn't match any valid extension ids"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto got = bs::check_extension_origin(c.args, bs::builtin_origins());
    if (c.kind) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, *c.kind);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().kind().kind(), bs::BrowserSupportError::Kind::kInvalidExtensionId);
      EXPECT_EQ(got.error().context(), c.context);
    }
  }
}

// Whether `text` has the shape of `pattern`: '*' stands for a letter a-p (an
// extension id's alphabet), '#' for a lower-case hex digit, anything else
// for itself. (GoogleTest's own regular expressions have no brackets on
// Windows.)
bool has_shape(std::string_view text, std::string_view pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool ok = pattern[i] == '*'   ? c >= 'a' && c <= 'p'
                    : pattern[i] == '#' ? (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')
                                        : c == pattern[i];
    if (!ok) return false;
  }
  return true;
}

TEST(OriginTest, BuiltInTableHasSixChromiumOriginsThenThreeFirefoxIds) {
  const auto table = bs::builtin_origins();
  ASSERT_EQ(table.size(), 9u);
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].text);
    if (i < 6) {
      EXPECT_EQ(table[i].kind, bs::OriginKind::kChromium);
      EXPECT_TRUE(has_shape(table[i].text, "chrome-extension://" + std::string(32, '*') + "/"));
    } else {
      EXPECT_EQ(table[i].kind, bs::OriginKind::kFirefox);
      EXPECT_TRUE(has_shape(table[i].text, "{########-####-####-####-############}"));
    }
  }
}

// --- Stored custom browsers -------------------------------------------------------

TEST(CustomBrowserTableTest, ReadsObjectsArraysAndRefusesBadRecords) {
  // "L3Vzci9iaW4vYg" is base64url of "/usr/bin/b"; "AAEC" of 00 01 02.
  const bs::StoredBrowserProperties full{"/usr/bin/b", "B", std::string("\0\1\2", 3),
                                         bs::TrustSource::kCodesigning};
  const bs::StoredBrowserProperties bare{"/usr/bin/b", std::nullopt, std::string("\0\1\2", 3),
                                         std::nullopt};
  struct Case {
    const char* text;
    std::optional<bs::StoredBrowserProperties> entry;  // nullopt with ok: empty table
    bool ok;
  };
  const Case cases[] = {
      {"null", std::nullopt, true},
      {"{}", std::nullopt, true},
      {R"({"L3Vzci9iaW4vYg":{"path":"/usr/bin/b","name":"B","signing_info":"AAEC","trust_source":"Codesigning"}})",
       full, true},
      {R"({"L3Vzci9iaW4vYg":{"path":"/usr/bin/b","signing_info":"AAEC","extra":[1,{"x":2}]}})",
       bare, true},
      {R"({"L3Vzci9iaW4vYg":{"path":"/usr/bin/b","name":null,"signing_info":"AAEC","trust_source":null}})",
       bare, true},
      {R"({"L3Vzci9iaW4vYg":{"path":"/usr/bin/b","name":"B","signing_info":"AAEC","trust_source":{"Codesigning":null}}})",
       full, true},
      {R"({"L3Vzci9iaW4vYg":["/usr/bin/b","B","AAEC","Codesigning"]})", full, true},
      {R"({"L3Vzci9iaW4vYg":["/usr/bin/b",null,"AAEC"]})", bare, true},
      {R"({"L3Vzci9iaW4vYg==":["/usr/bin/b",null,"AAEC"]})", bare, true},
      {R"({"L3Vzci9iaW4vYg":["/usr/bin/b",null]})", std::nullopt, false},
      {R"({"L3Vzci9iaW4vYg":{"path":"/usr/bin/b"}})", std::nullopt, false},
      {R"({"L3Vzci9iaW4vYg":{"signing_info":"AAEC"}})", std::nullopt, false},
      {R"({"L3Vzci9iaW4vYg":{"path":"/a","path":"/b","signing_info":"AAEC"}})", std::nullopt,
       false},
      {R"({"L3Vzci9iaW4vYg":{"path":"/a","signing_info":"AAEC","trust_source":"Anything"}})",
       std::nullopt, false},
      {R"({"L3Vzci9iaW4vYg":{"path":"/a","signing_info":"A*EC"}})", std::nullopt, false},
      {R"({"!!":{"path":"/a","signing_info":"AAEC"}})", std::nullopt, false},
      {R"([])", std::nullopt, false},
      {R"({"L3Vzci9iaW4vYg":{"path":"/a","signing_info":"AAEC"})", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto table = bs::read_custom_browser_table(c.text);
    ASSERT_EQ(table.has_value(), c.ok);
    if (!c.ok) continue;
    if (!c.entry) {
      EXPECT_TRUE(table->empty());
      continue;
    }
    ASSERT_EQ(table->size(), 1u);
    EXPECT_EQ(table->begin()->first, "/usr/bin/b");
    EXPECT_EQ(table->begin()->second, *c.entry);
  }
}

TEST(CustomBrowserTableTest, RefusalsCarryTheTextsOfTheTextReader) {
  struct Case {
    const char* text;
    const char* error;  // whole, with its position where it has one
  };
  const Case cases[] = {
      {R"({"L3Vzci9iaW4vYg":["/usr/bin/b",null,"AAEC",null,1]})",
       "invalid length 5, expected 4 elements in sequence at line 1 column 51"},
      {R"({"L3Vzci9iaW4vYg":["/usr/bin/b",null,"AAEC",null,[1,2],{"x":3}]})",
       "invalid length 6, expected 4 elements in sequence at line 1 column 63"},
      {R"({"L3Vzci9iaW4vYg":["/usr/bin/b",null]})",
       "invalid length 2, expected struct StoredBrowserProperties with 4 elements at line 1 "
       "column 37"},
      {R"({"L3Vzci9iaW4vYg":{"path":"/a","signing_info":"A*EC"}})", "not a base64url string"},
      {R"({"L3Vzci9iaW4vYg":{"path":"/a","signing_info":"A+E/"}})", "not a base64url string"},
      {R"({"L3Vzci9iaW4vYg":{"path":5,"signing_info":"AAEC"}})",
       "invalid type: integer `5`, expected path string at line 1 column 27"},
      {R"({"L3Vzci9iaW4vYg":{"path":"/a","name":5,"signing_info":"AAEC"}})",
       "invalid type: integer `5`, expected a string at line 1 column 39"},
      {R"({"L3Vzci9iaW4vYg":{"path":"/a","signing_info":null}})",
       "invalid type: null, expected a string at line 1 column 50"},
      {R"({"L3Vzci9iaW4vYg":{"path":"/a","signing_info":"AAEC","signing_info":"AAEC"}})",
       "duplicate field `signing_info` at line 1 column 67"},
      {R"({"L3Vzci9iaW4vYg":{"path":"/a","signing_info":"AAEC","trust_source":"adminpath"}})",
       "unknown variant `adminpath`, expected one of `AdminPath`, `Codesigning`, `Other` at line "
       "1 column 79"},
      {R"({"L3Vzci9iaW4vYg":{"path":"/a","signing_info":"AAEC","trust_source":{"AdminPath":{}}}})",
       "invalid type: map, expected unit at line 1 column 81"},
      {R"({"L3Vzci9iaW4vYg":{"path":"/a","signing_info":"AAEC","trust_source":{"AdminPath":null,"Other":null}}})",
       "expected value at line 1 column 85"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto table = bs::read_custom_browser_table(c.text);
    ASSERT_FALSE(table.has_value());
    EXPECT_EQ(table.error().to_string(), c.error);
  }
}

// --- Reconnection -------------------------------------------------------------------

// A stream that keeps what is written to it.
class Captured : public bs::ByteStream {
 public:
  explicit Captured(std::string& out) : out_(out) {}
  std::size_t read(void*, std::size_t, std::error_code&) override { return 0; }
  std::size_t write(const void* data, std::size_t size, std::error_code&) override {
    out_.append(static_cast<const char*>(data), size);
    return size;
  }

 private:
  std::string& out_;
};

// The bodies of the frames in `bytes`.
std::vector<std::string> frames(const std::string& bytes) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at + 4 <= bytes.size();) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    const std::size_t n = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::size_t>(p[3]) << 24;
    out.push_back(bytes.substr(at + 4, n));
    at += 4 + n;
  }
  return out;
}

// The body of the next frame read from `from`; nothing once it is closed.
std::optional<std::string> read_frame(bs::PipeSocket& from) {
  unsigned char head[4];
  asio::error_code ec;
  asio::read(from, asio::buffer(head), ec);
  if (ec) return std::nullopt;
  std::string body(head[0] | head[1] << 8 | head[2] << 16 | static_cast<std::size_t>(head[3]) << 24,
                   '\0');
  asio::read(from, asio::buffer(body), ec);
  if (ec) return std::nullopt;
  return body;
}

qv::nm::NmhRequest request_of(std::size_t invocation, bool user_requested = true) {
  qv::nm::NmhRequest r;
  r.callback_id = 9;
  switch (invocation) {
    case 0:
      r.invocation = qv::nm::NmRequestAccountsRequest{.user_requested = user_requested};
      break;
    case 4:
      r.invocation.emplace<qv::nm::NmDSecretProxyRequest>();
      break;
    case 5:
      r.invocation.emplace<qv::nm::NmShowUnlock>();
      break;
    case 10:
      r.invocation.emplace<qv::nm::NmLockState>();
      break;
    default:
      r.invocation.emplace<qv::nm::Lock>();
      break;
  }
  return r;
}

TEST(ReconnectionTest, OnlyThreeRequestsStartTheApplication) {
  struct Case {
    const char* name;
    std::size_t invocation;
    bool user_requested;
    bool starts;
  };
  const Case cases[] = {
      {"NmRequestDSecretProxy", 4, true, true},  {"NmShowUnlock", 5, true, true},
      {"NmRequestAccounts user", 0, true, true}, {"NmRequestAccounts not user", 0, false, false},
      {"NmLockState", 10, true, false},          {"Lock", 12, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bs::starts_desktop_app(request_of(c.invocation, c.user_requested)), c.starts);
  }
}

struct Outcome {
  int opens = 0;
  int connects = 0;
  std::vector<std::chrono::milliseconds> delays;
  std::vector<std::string> answers;
  std::string forwarded;  // what reached the application's end of the pipe
};

// One request handled with no connection, the application `running` or not,
// its start failing or not, the pipe answering from attempt `connect_at` on
// (0: never).
Outcome reconnect(qv::nm::NmhRequest request, bool running, bool open_fails, int connect_at) {
  Outcome o;
  asio::io_context io;
  bs::PipeSocket app_end(io);
  bs::RelayEnv env;
  env.app_is_running = [&] { return running; };
  env.open_app = [&]() -> qv::Status<bs::AppError> {
    ++o.opens;
    if (open_fails) return qv::Err(bs::AppError("failed to spawn Quorvane"));
    return {};
  };
  // Each pause is counted and ends at once.
  env.delay = [&](const asio::any_io_executor& executor, std::chrono::milliseconds d,
                  std::shared_ptr<bs::Pause> pause, std::function<void()> then) {
    o.delays.push_back(d);
    asio::post(executor, [pause, then] {
      if (pause->finish()) then();
    });
  };
  env.connect = [&](std::string_view client, const asio::any_io_executor& executor)
      -> qv::Result<std::unique_ptr<bs::AppConnection>, bs::IpcError> {
    EXPECT_EQ(client, "Quorvane-BrowserSupport");
    // Opened where the relay reads it.
    EXPECT_TRUE(executor == io.get_executor());
    if (++o.connects != connect_at)
      return qv::Err(bs::IpcError::io(qv::IoError::from_kind(qv::IoErrorKind::kNotFound)));
    bs::PipeSocket host_end(io);
    EXPECT_TRUE(bs::testing::connect_pipe_pair(io, host_end, app_end));
    return std::make_unique<bs::AppConnection>(std::move(host_end));
  };
  std::string out;
  static std::timed_mutex lock;
  bs::BrowserWriter writer(std::make_unique<Captured>(out), lock);
  bs::CallbackMap callbacks;
  {
    bs::ConnectionSlot slot(io.get_executor(), [](auto) {});
    const auto callback_id = request.callback_id;
    qv::nm::BrowserMessage message;
    message.message = std::move(request);  // requests may hold secrets: moved, never copied
    bool written = false;
    if (bs::handle_extension_message({}, std::move(message), writer, slot, callbacks, env,
                                     [&] { written = true; })) {
      while (!written) io.run_one();
    }
    if (slot.filled()) {
      EXPECT_EQ(callbacks.count(callback_id), 1u);
      auto forwarded = read_frame(app_end);
      EXPECT_TRUE(forwarded);
      o.forwarded = std::move(forwarded).value_or("");
    } else {
      EXPECT_TRUE(callbacks.empty());
    }
  }
  o.answers = frames(out);
  return o;
}

std::string browser_support(const char* response) {
  return std::string(R"({"type":"BrowserSupport","content":{"callbackId":9,"response":")") +
         response + R"(","browser_state":{"type":"Known"}}})";
}

TEST(ReconnectionTest, AttemptsByStartRuleAndOutcome) {
  const std::vector<std::chrono::milliseconds> hundred_pauses(100, 50ms);
  struct Case {
    const char* name;
    std::size_t invocation;
    bool running;
    bool open_fails;
    int connect_at;
    int opens, connects;
    std::size_t pauses;
    const char* answer;  // nullptr: forwarded
  };
  const Case cases[] = {
      {"start, never answers", 5, false, false, 0, 1, 101, 100, "MainAppOpenTimeout"},
      {"start fails, still tries", 5, false, true, 0, 1, 101, 100, "MainAppOpenTimeout"},
      {"start, answers at the final attempt", 4, false, false, 101, 1, 101, 100, nullptr},
      {"start, answers at the fifth", 0, false, false, 5, 1, 5, 4, nullptr},
      {"running: one attempt", 5, true, false, 0, 0, 1, 0, "MainAppNotRunning"},
      {"not a starting request: one attempt", 10, false, false, 0, 0, 1, 0, "MainAppNotRunning"},
      {"not a starting request, connects", 10, false, false, 1, 0, 1, 0, nullptr},
  };
  // The requests as the application gets them.
  const std::map<std::size_t, std::string> forwarded = {
      {0, R"({"callbackId":9,"customBrowserUsed":null,"invocation":{"type":"NmRequestAccounts",)"
          R"("content":{"version":0,"userRequested":true,"supportsDelegation":false}},)"
          R"("cliCommandMetadata":null})"},
      {4,
       R"({"callbackId":9,"customBrowserUsed":null,"invocation":{"type":"NmRequestDSecretProxy",)"
       R"("content":{"accountUuid":"","sessionId":""}},"cliCommandMetadata":null})"},
      {10, R"({"callbackId":9,"customBrowserUsed":null,"invocation":{"type":"NmLockState"},)"
           R"("cliCommandMetadata":null})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = reconnect(request_of(c.invocation), c.running, c.open_fails, c.connect_at);
    EXPECT_EQ(o.opens, c.opens);
    EXPECT_EQ(o.connects, c.connects);
    EXPECT_EQ(o.delays, std::vector<std::chrono::milliseconds>(hundred_pauses.begin(),
                                                               hundred_pauses.begin() + c.pauses));
    if (c.answer) {
      EXPECT_THAT(o.answers, ::testing::ElementsAre(browser_support(c.answer)));
      EXPECT_TRUE(o.forwarded.empty());
    } else {
      EXPECT_TRUE(o.answers.empty());
      // Whatever the extension claimed, the application is told no custom browser was used.
      EXPECT_EQ(o.forwarded, forwarded.at(c.invocation));
    }
  }
}

// While a request waits between attempts to reach a starting application,
// the relay goes on: a message the host answers itself is answered during
// the pause, and the request is forwarded once the pipe answers. The pipe
// answers only after the browser has had that answer, so a relay that waits
// by blocking its thread answers MainAppOpenTimeout instead.
TEST(ReconnectionTest, BrowserIsAnsweredDuringThePauseBeforeTheNextAttempt) {
  asio::io_context io;
  bs::PipeSocket app_end(io);
  std::string out;
  static std::timed_mutex lock;
  bs::BrowserWriter writer(std::make_unique<Captured>(out), lock);
  bs::RelayEnv env = bs::RelayEnv::standard();
  env.app_is_running = [] { return false; };
  env.open_app = []() -> qv::Status<bs::AppError> { return {}; };
  int connects = 0;
  env.connect = [&](std::string_view, const asio::any_io_executor&)
      -> qv::Result<std::unique_ptr<bs::AppConnection>, bs::IpcError> {
    ++connects;
    if (frames(out).empty())
      return qv::Err(bs::IpcError::io(qv::IoError::from_kind(qv::IoErrorKind::kNotFound)));
    bs::PipeSocket host_end(io);
    EXPECT_TRUE(bs::testing::connect_pipe_pair(io, host_end, app_end));
    return std::make_unique<bs::AppConnection>(std::move(host_end));
  };
  auto [sender, receiver] = bs::request_channel(io.get_executor());
  std::thread browser([s = std::move(sender)]() mutable {
    qv::nm::BrowserMessage unlock;
    unlock.message = request_of(5);
    EXPECT_TRUE(s.send(std::move(unlock)));
    qv::nm::BrowserMessage unknown;
    unknown.message = qv::ipc::Unrecognized{4};
    EXPECT_TRUE(s.send(std::move(unknown)));
    s.close();
  });
  bs::run_sls_communication(io, writer, std::move(receiver), {}, env);
  browser.join();
  EXPECT_THAT(frames(out), ::testing::ElementsAre(
                               R"({"type":"BrowserSupport","content":{"callbackId":4,"response":)"
                               R"("UnknownInvocation","browser_state":{"type":"Known"}}})"));
  EXPECT_GE(connects, 2);
  EXPECT_LT(connects, bs::kReconnectAttempts + 1);
  const auto forwarded = read_frame(app_end);
  EXPECT_EQ(forwarded,
            R"({"callbackId":9,"customBrowserUsed":null,"invocation":{"type":"NmShowUnlock"},)"
            R"("cliCommandMetadata":null})");
}

// --- Forwarding -------------------------------------------------------------------

// A request whose write is refused or fails leaves the callback map exactly
// as it was: an earlier request with the same callbackId stays pending and
// its answer is still relayed.
TEST(ForwardingTest, FailedWriteLeavesTheCallbackMapAsItWas) {
  const std::string answer_5 =
      R"({"type":"Success","content":{"callbackId":5,"response":{"type":"Nothing"},"browser_state":{"type":"Known"}}})";
  struct Case {
    const char* name;
    bool too_big;                             // a body above 1,048,576 bytes
    bool app_gone;                            // the application's end closed before the write
    std::vector<std::string> answers_before;  // what the failed write itself answers
    bool slot_stays;
  };
  const std::string main_app_not_running =
      R"({"type":"BrowserSupport","content":{"callbackId":5,"response":"MainAppNotRunning","browser_state":{"type":"Known"}}})";
  const Case cases[] = {
      {"MsgTooBig", true, false, {}, true},
      {"broken pipe", false, true, {main_app_not_running}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    asio::io_context io;
    bs::PipeSocket host_end(io), app_end(io);
    ASSERT_TRUE(bs::testing::connect_pipe_pair(io, host_end, app_end));
    bs::ConnectionSlot slot(io.get_executor(), [](auto) {});
    slot.fill(std::make_unique<bs::AppConnection>(std::move(host_end)));
    if (c.app_gone) app_end.close();
    std::string out;
    static std::timed_mutex lock;
    bs::BrowserWriter writer(std::make_unique<Captured>(out), lock);
    // Request 5 was written earlier and is waiting for its answer.
    bs::CallbackMap callbacks;
    callbacks[5] = bs::CallbackContext();

    qv::nm::NmhRequest again;
    again.callback_id = 5;
    again.invocation = qv::nm::NmCreateItemRequest{
        .category = std::string(c.too_big ? qv::ipc::kMaxOutgoingBody + 1 : 8, 'c')};
    qv::nm::BrowserMessage message;
    message.message = std::move(again);
    bool written = false;
    const bool started = bs::handle_extension_message(
        {}, std::move(message), writer, slot, callbacks, bs::RelayEnv(), [&] { written = true; });
    EXPECT_EQ(started, !c.too_big);
    while (started && !written) io.run_one();
    EXPECT_EQ(slot.filled(), c.slot_stays);
    EXPECT_EQ(callbacks.count(5), 1u);
    std::vector<std::string> answers = frames(out);
    if (c.app_gone) {
      ASSERT_EQ(answers.size(), 2u);  // then AppQuit
      answers.pop_back();
    }
    EXPECT_EQ(answers, c.answers_before);

    out.clear();
    qv::nm::AppMessage reply;
    reply.message = qv::nm::NmhResponse(qv::nm::NmhReply<qv::nm::NmResponse>{
        .callback_id = 5, .response = {}, .browser_state = bs::known_browser_state()});
    bs::handle_app_message(reply, writer, callbacks);
    EXPECT_THAT(frames(out), ::testing::ElementsAre(answer_5));
    EXPECT_TRUE(callbacks.empty());
  }
}

// Requests go to the application once each and in the order read, whether
// the pipe takes a write at once (the next request then goes within that
// write's start) or only later (a request larger than the pipe holds), with
// one the host answers by itself between them.
TEST(ForwardingTest, RequestsGoOutOnceInOrderWhetherWritesEndAtOnceOrLater) {
  asio::io_context io;
  bs::PipeSocket host_end(io), app_end(io);
  ASSERT_TRUE(bs::testing::connect_pipe_pair(io, host_end, app_end));
  std::string out;
  static std::timed_mutex lock;
  bs::BrowserWriter writer(std::make_unique<Captured>(out), lock);
  bs::RelayEnv env = bs::RelayEnv::standard();
  env.connect = [&](std::string_view, const asio::any_io_executor&)
      -> qv::Result<std::unique_ptr<bs::AppConnection>, bs::IpcError> {
    return std::make_unique<bs::AppConnection>(std::move(host_end));
  };
  const std::vector<std::size_t> sizes = {8, 8, 900000, 8, 8, 8};
  auto [sender, receiver] = bs::request_channel(io.get_executor());
  std::thread browser([&sizes, s = std::move(sender)]() mutable {
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      qv::nm::NmhRequest r;
      r.callback_id = i;
      r.invocation = qv::nm::NmCreateItemRequest{.category = std::string(sizes[i], 'c')};
      qv::nm::BrowserMessage m;
      m.message = std::move(r);
      EXPECT_TRUE(s.send(std::move(m)));
      if (i == 1) {
        qv::nm::BrowserMessage unknown;
        unknown.message = qv::ipc::Unrecognized{77};
        EXPECT_TRUE(s.send(std::move(unknown)));
      }
    }
    s.close();
  });
  // The application reads beside the relay: a request larger than the pipe
  // holds is taken only as it is read.
  std::vector<std::string> forwarded;
  std::thread app([&] {
    for (;;) {
      auto body = read_frame(app_end);
      if (!body) return;
      forwarded.push_back(std::move(*body));
    }
  });
  bs::run_sls_communication(io, writer, std::move(receiver), {}, env);
  browser.join();
  app.join();
  ASSERT_EQ(forwarded.size(), sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(forwarded[i].find(R"({"callbackId":)" + std::to_string(i) + ","), std::string::npos);
    EXPECT_NE(forwarded[i].find('"' + std::string(sizes[i], 'c') + '"'), std::string::npos);
  }
  EXPECT_THAT(frames(out), ::testing::ElementsAre(
                               R"({"type":"BrowserSupport","content":{"callbackId":77,"response":)"
                               R"("UnknownInvocation","browser_state":{"type":"Known"}}})"));
}

// A stream whose writes a test thread can wait for.
class Watched : public bs::ByteStream {
 public:
  std::size_t read(void*, std::size_t, std::error_code&) override { return 0; }
  std::size_t write(const void* data, std::size_t size, std::error_code&) override {
    {
      std::lock_guard lk(m_);
      out_.append(static_cast<const char*>(data), size);
    }
    cv_.notify_all();
    return size;
  }
  // The bodies of the frames written, once there are `count`; nullopt after 10 s.
  std::optional<std::vector<std::string>> wait_for(std::size_t count) {
    std::unique_lock lk(m_);
    if (!cv_.wait_for(lk, 10s, [&] { return frames(out_).size() >= count; })) return std::nullopt;
    return frames(out_);
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::string out_;
};

// A browser that waits for each answer before it sends the next request
// meets a relay with nothing under way: its requests go out from the
// browser task's own thread, also one larger than the pipe holds, whose
// rest the relay writes. Each answer still finds its request (made in the
// map before the write), and the requests go out once each, in order.
TEST(ForwardingTest, RequestsSentOneAtATimeAreAnsweredInOrder) {
  asio::io_context io;
  bs::PipeSocket host_end(io), app_end(io);
  ASSERT_TRUE(bs::testing::connect_pipe_pair(io, host_end, app_end));
  static std::timed_mutex lock;
  auto watched = std::make_unique<Watched>();
  Watched& out = *watched;
  bs::BrowserWriter writer(std::move(watched), lock);
  bs::RelayEnv env = bs::RelayEnv::standard();
  env.connect = [&](std::string_view, const asio::any_io_executor&)
      -> qv::Result<std::unique_ptr<bs::AppConnection>, bs::IpcError> {
    return std::make_unique<bs::AppConnection>(std::move(host_end));
  };
  const auto answer = [](std::size_t id) {
    return R"({"type":"Success","content":{"callbackId":)" + std::to_string(id) +
           R"(,"response":{"type":"Nothing"},"browser_state":{"type":"Known"}}})";
  };
  const std::vector<std::size_t> sizes = {8, 8, 900000, 8, 900000, 8};
  auto [sender, receiver] = bs::request_channel(io.get_executor());
  std::vector<std::string> expected;
  std::thread browser([&, s = std::move(sender)]() mutable {
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      qv::nm::NmhRequest r;
      r.callback_id = i;
      r.invocation = qv::nm::NmCreateItemRequest{.category = std::string(sizes[i], 'c')};
      qv::nm::BrowserMessage m;
      m.message = std::move(r);
      EXPECT_TRUE(s.send(std::move(m)));
      expected.push_back(answer(i));
      const auto answers = out.wait_for(i + 1);
      if (!answers) {
        ADD_FAILURE() << "no answer to request " << i;
        break;
      }
      EXPECT_EQ(*answers, expected);
    }
    s.close();
  });
  // The application answers each request as it reads it.
  std::vector<std::string> forwarded;
  std::thread app([&] {
    for (;;) {
      auto body = read_frame(app_end);
      if (!body) return;
      asio::error_code ec;
      const std::string reply = answer(forwarded.size());
      forwarded.push_back(std::move(*body));
      const std::uint32_t n = static_cast<std::uint32_t>(reply.size());
      const unsigned char reply_head[4] = {
          static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
          static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
      asio::write(app_end, asio::buffer(reply_head), ec);
      asio::write(app_end, asio::buffer(reply), ec);
      if (ec) return;
    }
  });
  bs::run_sls_communication(io, writer, std::move(receiver), {}, env);
  browser.join();
  app_end.close();
  app.join();
  ASSERT_EQ(forwarded.size(), sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(forwarded[i].find(R"({"callbackId":)" + std::to_string(i) + ","), std::string::npos);
    EXPECT_NE(forwarded[i].find('"' + std::string(sizes[i], 'c') + '"'), std::string::npos);
  }
}

// --- The request channel ----------------------------------------------------------

// The browser side reads no further than the relay can take: a send past
// kRequestsInFlight unhandled requests returns only once one is handled, and
// only that send tells that it is held back, before and after its wait.
TEST(RequestChannelTest, SendWaitsForAHandledRequestAndEndsTheStream) {
  asio::io_context io;
  auto [sender, receiver] = bs::request_channel(io.get_executor());
  std::vector<std::optional<std::uint64_t>> delivered;
  receiver.start([&](std::optional<qv::nm::BrowserMessage> m) {
    if (!m) {
      delivered.push_back(std::nullopt);
      return;
    }
    delivered.push_back(std::get<qv::ipc::Unrecognized>(m->message).callback_id);
  });
  auto message = [](std::uint64_t id) {
    qv::nm::BrowserMessage m;
    m.message = qv::ipc::Unrecognized{id};
    return m;
  };
  std::vector<bool> held;  // the main thread reads it once the last send waits or is done
  std::promise<void> waits;
  const auto hold = [&](bool h) {
    held.push_back(h);
    if (h) waits.set_value();
  };
  for (std::uint64_t id = 1; id <= bs::kRequestsInFlight; ++id)
    ASSERT_TRUE(sender.send(message(id), hold));
  EXPECT_TRUE(held.empty());
  std::atomic<bool> sent_last{false};
  std::thread last([&, s = std::move(sender)]() mutable {
    EXPECT_TRUE(s.send(message(99), hold));
    sent_last = true;
    s.close();
  });
  for (std::size_t i = 0; i < bs::kRequestsInFlight; ++i) io.run_one();
  ASSERT_EQ(delivered.size(), bs::kRequestsInFlight);
  ASSERT_EQ(waits.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(sent_last);
  receiver.handled();
  last.join();
  EXPECT_EQ(held, (std::vector<bool>{true, false}));
  io.restart();
  io.run();  // the last request, then the end
  ASSERT_EQ(delivered.size(), bs::kRequestsInFlight + 2);
  EXPECT_EQ(delivered[bs::kRequestsInFlight], 99u);
  EXPECT_EQ(delivered.back(), std::nullopt);
}

// While none of its messages is unhandled, the sender first tries each one
// itself: handled there it is never delivered nor counted; left, it is
// delivered as usual; begun, the relay is told on its executor instead and it
// counts as unhandled until handled, so that the next message is not tried.
TEST(RequestChannelTest, SenderTriesAMessageFirstOnlyWhileNoneIsUnhandled) {
  asio::io_context io;
  auto [sender, receiver] = bs::request_channel(io.get_executor());
  std::vector<std::uint64_t> delivered;
  receiver.start([&](std::optional<qv::nm::BrowserMessage> m) {
    if (m) delivered.push_back(*std::get<qv::ipc::Unrecognized>(m->message).callback_id);
  });
  std::map<std::uint64_t, bs::FirstTry> outcome = {
      {1, bs::FirstTry::kHandled}, {2, bs::FirstTry::kLeft}, {4, bs::FirstTry::kBegun}};
  std::vector<std::uint64_t> tried;
  int begun = 0;
  receiver.try_first(
      [&](qv::nm::BrowserMessage& m) {
        const std::uint64_t id = *std::get<qv::ipc::Unrecognized>(m.message).callback_id;
        tried.push_back(id);
        return outcome.count(id) ? outcome[id] : bs::FirstTry::kLeft;
      },
      [&] { ++begun; });
  auto send = [&sender](std::uint64_t id) {
    qv::nm::BrowserMessage m;
    m.message = qv::ipc::Unrecognized{id};
    EXPECT_TRUE(sender.send(std::move(m)));
  };
  auto run = [&io] {
    io.restart();
    io.poll();
  };
  send(1);  // handled while tried
  send(2);  // left: delivered, unhandled
  send(3);  // not tried: 2 is unhandled
  run();
  EXPECT_EQ(tried, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(delivered, (std::vector<std::uint64_t>{2, 3}));
  receiver.handled();
  receiver.handled();
  send(4);  // begun
  send(5);  // not tried: 4 is unhandled
  run();
  EXPECT_EQ(tried, (std::vector<std::uint64_t>{1, 2, 4}));
  EXPECT_EQ(delivered, (std::vector<std::uint64_t>{2, 3, 5}));
  EXPECT_EQ(begun, 1);
  receiver.handled();
  receiver.handled();
  receiver.try_first(nullptr, nullptr);
  send(6);  // no attempt any more
  run();
  EXPECT_EQ(tried, (std::vector<std::uint64_t>{1, 2, 4}));
  EXPECT_EQ(delivered, (std::vector<std::uint64_t>{2, 3, 5, 6}));
}

// --- Reading ahead -----------------------------------------------------------------

// A stream of fixed bytes in reads of at most `chunk`, then its end or
// `error`; `read_to` tells how far it has been read.
class Scripted : public bs::ByteStream {
 public:
  Scripted(std::string bytes, std::size_t chunk, std::error_code error,
           std::shared_ptr<std::atomic<std::size_t>> read_to =
               std::make_shared<std::atomic<std::size_t>>(0))
      : bytes_(std::move(bytes)), chunk_(chunk), error_(error), read_to_(std::move(read_to)) {}
  std::size_t read(void* data, std::size_t size, std::error_code& ec) override {
    const std::size_t at = *read_to_;
    const std::size_t n = std::min({size, chunk_, bytes_.size() - at});
    std::memcpy(data, bytes_.data() + at, n);
    *read_to_ = at + n;
    ec = n > 0 ? std::error_code() : (error_ ? error_ : asio::error::eof);
    return n;
  }
  std::size_t write(const void*, std::size_t, std::error_code& ec) override {
    ec = std::make_error_code(std::errc::operation_not_supported);
    return 0;
  }

 private:
  std::string bytes_;
  std::size_t chunk_;
  std::error_code error_;
  std::shared_ptr<std::atomic<std::size_t>> read_to_;
};

// While the reader is held back, the end is reported before anything is
// taken, when it lies within the read-ahead; the bytes then come out whole,
// then the end or the error.
TEST(ReadAheadTest, EndIsSeenWhileTheReaderIsHeldThenComesLast) {
  const std::string bytes(10'000, 'b');
  for (const std::error_code error :
       {std::error_code(), std::make_error_code(std::errc::connection_reset)}) {
    SCOPED_TRACE(error.message());
    std::promise<void> ended;
    auto stream = bs::read_ahead(std::make_unique<Scripted>(bytes, 3'000, error), 20'000,
                                 [&] { ended.set_value(); });
    stream->reader_held(true);
    ASSERT_EQ(ended.get_future().wait_for(10s), std::future_status::ready);
    stream->reader_held(false);
    std::string got(bytes.size() + 1, '\0');
    std::size_t n = 0;
    std::error_code ec;
    while (const std::size_t m = stream->read(got.data() + n, got.size() - n, ec)) n += m;
    got.resize(n);
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(ec, error ? error : std::error_code(asio::error::eof));
  }
}

// A reader that is not held back reads the source itself, no further than it
// asks, and sees the end itself (the notice first); held back, the source is
// read ahead, but no further than the read-ahead.
TEST(ReadAheadTest, SourceIsReadNoFurtherAheadThanAsked) {
  auto read_to = std::make_shared<std::atomic<std::size_t>>(0);
  std::atomic<bool> ended{false};
  auto stream = bs::read_ahead(
      std::make_unique<Scripted>(std::string(100, 'x'), 10, std::error_code(), read_to), 30,
      [&] { ended = true; });
  char buf[50];
  std::error_code ec;
  EXPECT_EQ(stream->read(buf, 4, ec), 4u);
  EXPECT_EQ(*read_to, 4u);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(*read_to, 4u);
  stream->reader_held(true);
  const auto limit = std::chrono::steady_clock::now() + 10s;
  while (*read_to < 34 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(*read_to, 34u);
  stream->reader_held(false);
  std::size_t taken = 4;
  while (taken < 60) taken += stream->read(buf, std::min<std::size_t>(sizeof buf, 60 - taken), ec);
  EXPECT_EQ(taken, 60u);
  EXPECT_FALSE(ended);
  std::string rest;
  while (const std::size_t n = stream->read(buf, sizeof buf, ec)) rest.append(buf, n);
  EXPECT_EQ(rest, std::string(40, 'x'));
  EXPECT_TRUE(ended);
  EXPECT_EQ(ec, std::error_code(asio::error::eof));
}

// --- Panics -----------------------------------------------------------------------

TEST(PanicTest, DescriptionNamesTheThreadItsNumberAndThePlace) {
  const auto here = std::source_location::current();
  const qv::log::PanicInfo panic{"boom", here, "browser-messages", 3};
  EXPECT_EQ(bs::panic_description(panic), std::string("thread 'browser-messages(3)' panicked at ") +
                                              here.file_name() + ":" + std::to_string(here.line()) +
                                              ": boom");
}

}  // namespace
