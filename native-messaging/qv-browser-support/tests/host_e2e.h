// The host program end to end, on either back end: the cases of
// host_e2e_test.cc run against the two ends that each back end's test
// provides (host_test.cc on the emulated machine, host_win_test.cc under
// wine): the stand-in desktop application serving the host's pipes, and a
// stand-in browser that starts the installed host.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::host_e2e {

using namespace std::chrono_literals;

// One of the maker's Chromium origins.
inline constexpr const char* kOrigin = "chrome-extension://kjdeiihifjdobcmlnojecaddjnfikkcd/";

// The two ends of one case, on one back end.
class HostEnds {
 public:
  virtual ~HostEnds() = default;
  // The settings file of the installation, written before start().
  virtual void write_settings(const std::string& json) = 0;
  // The stand-in application on `script`, then a browser signed as `publisher`
  // (unsigned when empty) that starts the installed host with `args` and
  // `env` ("NAME=value") added to its environment.
  virtual ::testing::AssertionResult start(const std::string& script, const std::string& publisher,
                                           const std::vector<std::string>& args,
                                           const std::vector<std::string>& env) = 0;
  virtual bool send(std::string_view body) = 0;
  // The next frame's body; nullopt at the end of output or when none came in time.
  virtual std::optional<std::string> read_frame(std::chrono::milliseconds timeout) = 0;
  // True when the host's output ended (nothing more arrives) within the time.
  virtual bool output_ends(std::chrono::milliseconds timeout) = 0;
  virtual void close_input() = 0;
  virtual std::optional<int> wait_exit(std::chrono::milliseconds timeout) = 0;
};

// Each back end's: the ends of one case, and what a suite of cases needs on
// the machine, made before its first case and removed after its last.
std::unique_ptr<HostEnds> make_host_ends();
void set_up_host_machine();
void tear_down_host_machine();
// Why the host keeps its own limits for the partner service instead of the
// test's QV_TEST_PARTNER_LIMIT_MS, or nullptr when it takes the test's.
const char* partner_limit_fixed();

class HostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { set_up_host_machine(); }
  static void TearDownTestSuite() { tear_down_host_machine(); }
  void SetUp() override { ends_ = make_host_ends(); }
  void TearDown() override { ends_.reset(); }

  void start(const std::string& script, const std::string& publisher = "Google LLC",
             const std::vector<std::string>& args = {kOrigin},
             const std::vector<std::string>& env = {}) {
    ASSERT_TRUE(ends_->start(script, publisher, args, env));
  }
  bool send(std::string_view body) { return ends_->send(body); }
  std::optional<std::string> next() { return ends_->read_frame(20s); }
  std::optional<int> end() {
    ends_->close_input();
    return ends_->wait_exit(20s);
  }
  std::optional<int> wait_exit() { return ends_->wait_exit(20s); }
  bool output_ends() { return ends_->output_ends(20s); }
  void write_settings(const std::string& json) { ends_->write_settings(json); }

  // A case of its own: the answer to the first of two user verification
  // requests, after which the host ends. `settings` is the installation's
  // settings file (nullptr: none); `after_start` runs once both ends are up.
  void expect_user_verification(const char* settings, const std::string& response,
                                const std::function<void()>& after_start = {}) {
    TearDown();
    SetUp();
    if (settings) write_settings(settings);
    start(R"({"host":{"rules":[]}})");
    if (after_start) after_start();
    for (int id : {12, 13})
      ASSERT_TRUE(send(
          R"({"callbackId":)" + std::to_string(id) +
          R"(,"invocation":{"type":"NmPerformUserVerification","content":{"promptText":"p","cancelText":"c"}}})"));
    EXPECT_EQ(next(),
              std::string(R"({"type":"BrowserSupport","content":{"callbackId":12,"response":)") +
                  response + R"(,"browser_state":{"type":"Unknown"}}})");
    // Only the first of two requests is answered.
    EXPECT_EQ(wait_exit(), 0);
  }

  std::unique_ptr<HostEnds> ends_;
};

// A UTC time as the host writes it: seconds, up to 7 digits of fraction, "Z".
inline bool is_host_timestamp(std::string_view t) {
  auto digits = [&](std::size_t from, std::size_t n) {
    if (t.size() < from + n) return false;
    for (std::size_t i = from; i < from + n; ++i)
      if (t[i] < '0' || t[i] > '9') return false;
    return true;
  };
  if (!digits(0, 4) || !digits(5, 2) || !digits(8, 2) || !digits(11, 2) || !digits(14, 2) ||
      !digits(17, 2) || t.size() < 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' ||
      t[13] != ':' || t[16] != ':' || t.back() != 'Z')
    return false;
  const std::string_view fraction = t.substr(19, t.size() - 20);
  if (fraction.empty()) return true;
  return fraction[0] == '.' && fraction.size() >= 2 && fraction.size() <= 8 &&
         digits(20, fraction.size() - 1);
}

// A NotificationModern written by the host, whole: `content` and `state`
// as JSON text, any time as the host writes it.
MATCHER_P2(HostNotification, content, state,
           std::string("a NotificationModern of ") + content + " in " + state) {
  const std::string head = std::string(R"({"type":"NotificationModern","content":{"content":)") +
                           content + R"(,"browser_state":)" + state + R"(,"timestamp":")";
  const std::string tail = R"("}})";
  if (!arg || arg->size() < head.size() + tail.size() || arg->compare(0, head.size(), head) != 0 ||
      arg->compare(arg->size() - tail.size(), tail.size(), tail) != 0)
    return false;
  return is_host_timestamp(
      std::string_view(*arg).substr(head.size(), arg->size() - head.size() - tail.size()));
}

inline ::testing::Matcher<std::optional<std::string>> host_notification(const std::string& content,
                                                                        const std::string& state) {
  return HostNotification(content, state);
}

}  // namespace qv::host_e2e
