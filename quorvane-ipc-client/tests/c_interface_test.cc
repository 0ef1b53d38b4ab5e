#include "qv/ipc_client/qv_sdk_ipc_client.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "qv/ipc/pipe_exchange.h"
#include "qv/platform/process.h"
#include "qv/platform/emulation.h"
#include "qv/stand_in/launcher.h"
#include "qv/testing/matchers.h"
#include "qv/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qv::stand_in::StandInDesktop;

struct Reply {
  int32_t rc = 99;
  std::string answer;
};

Reply send(std::string_view message) {
  uint8_t* answer = nullptr;
  size_t len = 0;
  size_t cap = 0;
  Reply reply;
  reply.rc = qv_sdk_ipc_send_message(reinterpret_cast<const uint8_t*>(message.data()),
                                     message.size(), &answer, &len, &cap);
  if (reply.rc == 0) {
    EXPECT_NE(answer, nullptr);
    EXPECT_EQ(len, cap);
    reply.answer.assign(reinterpret_cast<const char*>(answer), len);
    qv_sdk_ipc_free_response(answer, len, cap);
  }
  return reply;
}

std::string pattern(std::size_t n) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(i * 131 + i / 499'999);
  return out;
}

class CInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path();
    qv::platform::set_state_directory(dir_ / "machine");
    qv::platform::set_pipe_directory(dir_ / "pipes");
  }
  void TearDown() override { qv::platform::clear_session_assignments(); }
  std::optional<StandInDesktop> start(
      const std::string& rules,
      StandInDesktop::Install install = StandInDesktop::Install::kSigned) {
    return StandInDesktop::start(dir_, R"({"sdk":{"rules":[)" + rules + "]}}", install);
  }
  qv::testing::TempDir temp_;
  fs::path dir_;
};

TEST_F(CInterface, MessagesRoundTripByteForByte) {
  auto app = start(R"({"answer":{"echo":true}})");
  ASSERT_TRUE(app);
  for (std::size_t size : {0u, 1u, 499'999u, 500'000u, 999'998u, 3'000'000u}) {
    SCOPED_TRACE(size);
    const std::string message = pattern(size);
    const Reply reply = send(message);
    EXPECT_EQ(reply.rc, 0);
    EXPECT_TRUE(reply.answer == message);
  }
}

TEST_F(CInterface, JoinsAnswersHoweverTheApplicationFramesThem) {
  struct Case {
    const char* request;
    const char* rule;
    std::string answer;
  };
  const Case cases[] = {
      {"flags 2-2-1", R"("answer":{"text":"abcdef"},"payload_sizes":[2,2])", "abcdef"},
      {"flags 0, 3, 255 count as more",
       R"("answer":{"text":"wxyz"},"payload_sizes":[1,1,1],"flags":[0,3,255,1])", "wxyz"},
      {"flag-only frame", R"("answer":{"text":"q"},"payload_sizes":[0],"flags":[2,1])", "q"},
      {"several frames in one read",
       R"("answer":{"text":"0123456789"},"payload_sizes":[1,1,1,1,1],"write_size":0)",
       "0123456789"},
      {"frames split across writes",
       R"("answer":{"fill":{"byte":66,"count":5000}},"max_payload":700,"write_size":3)",
       std::string(5000, 'B')},
      {"largest frame body",
       R"("answer":{"fill":{"byte":65,"count":1048575}},"max_payload":1048575)",
       std::string(1'048'575, 'A')},
      {"bytes after the last frame", R"("answer":{"text":"done"},"frames_hex":["0300000002ffff"])",
       "done"},
      {"empty answer", R"("answer":{"text":""})", ""},
  };
  std::string rules;
  for (const auto& c : cases)
    rules += std::string(rules.empty() ? "" : ",") + R"({"match":{"text":")" + c.request + "\"}," +
             c.rule + "}";
  auto app = start(rules);
  ASSERT_TRUE(app);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const Reply reply = send(c.request);
    EXPECT_EQ(reply.rc, 0);
    EXPECT_TRUE(reply.answer == c.answer) << reply.answer.size() << " bytes";
  }
}

TEST_F(CInterface, ReportsEachFailureByItsCode) {
  struct Case {
    const char* request;
    const char* rule;
    int32_t rc;
  };
  const Case cases[] = {
      {"closes after a frame flagged 2",
       R"("answer":{"text":"abcdef"},"payload_sizes":[3],"close_after_frames":1)",
       QV_SDK_IPC_PIPE_CLOSED},
      {"closes without answering", "", QV_SDK_IPC_PIPE_CLOSED},
      {"closes inside a frame", R"("frames_hex":["0a00000002616263"])", QV_SDK_IPC_PIPE_CLOSED},
      {"empty frame", R"("frames_hex":["00000000"])", QV_SDK_IPC_DECODE},
      {"frame of 1,048,577 bytes announced", R"("frames_hex":["01001000"])", QV_SDK_IPC_DECODE},
      {"empty frame after one flagged 2",
       R"("answer":{"text":"a"},"flags":[2],"frames_hex":["00000000"])", QV_SDK_IPC_DECODE},
  };
  std::string rules;
  for (const auto& c : cases)
    rules += std::string(rules.empty() ? "" : ",") + R"({"match":{"text":")" + c.request + "\"}" +
             (*c.rule ? "," : "") + c.rule + "}";
  auto app = start(rules);
  ASSERT_TRUE(app);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(send(c.request).rc, c.rc);
  }
}

TEST_F(CInterface, FailsToConnectWithoutAnApplication) {
  EXPECT_EQ(send("anyone?").rc, QV_SDK_IPC_CONNECT);
}

TEST_F(CInterface, FailsToWriteToAnApplicationThatHangsUp) {
  auto app = start(R"({"read_request":false})");
  ASSERT_TRUE(app);
  // Far more than the socket buffers hold, so the writes meet the closed end.
  EXPECT_EQ(send(pattern(3'000'000)).rc, QV_SDK_IPC_WRITE);
}

TEST_F(CInterface, RefusesAnUnsignedServerOutsideTheInstallFolder) {
  auto app = start(R"({"answer":{"text":"secret accepted"}})",
                   StandInDesktop::Install::kUnsignedBuildTree);
  ASSERT_TRUE(app);
  EXPECT_EQ(send("secret").rc, QV_SDK_IPC_CONNECT);
}

// The session of the server is placed through this process's platform
// layer, which the shared library does not share; so this goes through the
// exchange the library is built on.
TEST_F(CInterface, RefusesAServerInAnotherSession) {
  auto app = start(R"({"answer":{"text":"secret accepted"}})");
  ASSERT_TRUE(app);
  auto own = qv::platform::process_session_id(qv::platform::current_process_id());
  ASSERT_TRUE(own);
  ASSERT_TRUE(
      qv::platform::assign_foreign_session(static_cast<std::uint32_t>(app->pid()), *own + 1));
  EXPECT_THAT(qv::ipc::pipe_exchange(qv::ipc::kSdkPipeName, qv::SecretBuffer("secret")),
              qv::testing::ErrorIs(qv::ipc::IpcErrorKind::kConnect));
}

TEST_F(CInterface, NullArgumentsLeaveTheAnswerLocationsUntouched) {
  const uint8_t byte = 0;
  uint8_t sentinel = 0;
  uint8_t* answer = &sentinel;
  size_t len = 7;
  size_t cap = 9;
  EXPECT_EQ(qv_sdk_ipc_send_message(nullptr, 0, &answer, &len, &cap), QV_SDK_IPC_INVALID_ARGUMENT);
  EXPECT_EQ(qv_sdk_ipc_send_message(&byte, 1, nullptr, &len, &cap), QV_SDK_IPC_INVALID_ARGUMENT);
  EXPECT_EQ(qv_sdk_ipc_send_message(&byte, 1, &answer, nullptr, &cap), QV_SDK_IPC_INVALID_ARGUMENT);
  EXPECT_EQ(qv_sdk_ipc_send_message(&byte, 1, &answer, &len, nullptr), QV_SDK_IPC_INVALID_ARGUMENT);
  EXPECT_EQ(answer, &sentinel);
  EXPECT_EQ(len, 7u);
  EXPECT_EQ(cap, 9u);
  // Releasing nothing does nothing.
  qv_sdk_ipc_free_response(nullptr, 5, 5);
  qv_sdk_ipc_free_response(&sentinel, 0, 0);
}

TEST_F(CInterface, EmptyMessageAndEmptyAnswer) {
  auto app = start(R"({"match":{"size":0},"answer":{"text":""}})");
  ASSERT_TRUE(app);
  const uint8_t byte = 0;
  uint8_t* answer = nullptr;
  size_t len = 1;
  size_t cap = 1;
  ASSERT_EQ(qv_sdk_ipc_send_message(&byte, 0, &answer, &len, &cap), QV_SDK_IPC_OK);
  EXPECT_NE(answer, nullptr);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(cap, 0u);
  qv_sdk_ipc_free_response(answer, len, cap);
}

TEST_F(CInterface, ConcurrentCallsEachGetTheirOwnAnswer) {
  auto app = start(R"({"answer":{"echo":true}})");
  ASSERT_TRUE(app);
  std::vector<Reply> replies(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < replies.size(); ++i)
    threads.emplace_back([&replies, i] { replies[i] = send(pattern(600'000 + i)); });
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < replies.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(replies[i].rc, 0);
    EXPECT_TRUE(replies[i].answer == pattern(600'000 + i));
  }
}

// Begun on the calling thread and finished on the reactor: an answer that
// came within the wait, one left wholly to the reactor, and a request too
// large to be written at once.
TEST_F(CInterface, TwoStepExchangeGetsTheWholeAnswerHoweverLongTheWait) {
  using namespace std::chrono_literals;
  auto app = start(R"({"answer":{"echo":true}})");
  ASSERT_TRUE(app);
  for (auto patience : {0ms, 5000ms}) {
    for (std::size_t size : {5u, 3'000'000u}) {
      SCOPED_TRACE(std::to_string(patience.count()) + " ms, " + std::to_string(size) + " bytes");
      const std::string message = pattern(size);
      asio::io_context io;
      auto begun = qv::ipc::begin_exchange(io.get_executor(), qv::ipc::kSdkPipeName,
                                           qv::SecretBuffer(message), patience);
      ASSERT_TRUE(begun);
      // A small answer is there long before the wait ends.
      if (patience > 0ms && size < 1'000) {
        EXPECT_TRUE(begun->outcome.has_value());
      }
      std::optional<qv::Result<qv::SecretBuffer, qv::ipc::IpcErrorKind>> answer;
      asio::co_spawn(io, qv::ipc::finish_exchange(std::move(*begun)),
                     [&answer](std::exception_ptr, auto result) { answer = std::move(result); });
      io.run();
      ASSERT_TRUE(answer && *answer);
      const auto bytes = (*answer)->bytes();
      EXPECT_TRUE(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()) ==
                  message);
    }
  }
}

}  // namespace
