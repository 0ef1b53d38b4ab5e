// The library's C interface cases that both back ends run
// (c_interface_e2e.h): messages through the library to the stand-in desktop
// application serving the SDK pipe, and back.
#include <string>
#include <thread>
#include <vector>

#include "c_interface_e2e.h"

namespace qv::ipc_e2e {
namespace {

TEST_F(CInterface, MessagesRoundTripByteForByte) {
  ASSERT_TRUE(start(R"({"answer":{"echo":true}})"));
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
  ASSERT_TRUE(start(rules));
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
  ASSERT_TRUE(start(rules));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(send(c.request).rc, c.rc);
  }
}

TEST_F(CInterface, FailsToConnectWithoutAnApplication) {
  EXPECT_EQ(send("anyone?").rc, QV_SDK_IPC_CONNECT);
}

TEST_F(CInterface, FailsToWriteToAnApplicationThatHangsUp) {
  ASSERT_TRUE(start(R"({"read_request":false})"));
  // Far more than the socket buffers hold, so the writes meet the closed end.
  EXPECT_EQ(send(pattern(3'000'000)).rc, QV_SDK_IPC_WRITE);
}

TEST_F(CInterface, RefusesAnUnsignedServerOutsideTheInstallFolder) {
  ASSERT_TRUE(start(R"({"answer":{"text":"secret accepted"}})", Install::kUnsignedBuildTree));
  EXPECT_EQ(send("secret").rc, QV_SDK_IPC_CONNECT);
}

// The session of the server is placed through this process's platform
// layer, which the shared library does not share; so this goes through the
// exchange the library is built on.
TEST_F(CInterface, NullArgumentsLeaveTheAnswerLocationsUntouched) {
  const uint8_t byte = 0;
  uint8_t sentinel = 0;
  uint8_t* answer = &sentinel;
  size_t len = 7;
  size_t cap = 9;
  EXPECT_EQ(ends_->send_message(nullptr, 0, &answer, &len, &cap), QV_SDK_IPC_INVALID_ARGUMENT);
  EXPECT_EQ(ends_->send_message(&byte, 1, nullptr, &len, &cap), QV_SDK_IPC_INVALID_ARGUMENT);
  EXPECT_EQ(ends_->send_message(&byte, 1, &answer, nullptr, &cap), QV_SDK_IPC_INVALID_ARGUMENT);
  EXPECT_EQ(ends_->send_message(&byte, 1, &answer, &len, nullptr), QV_SDK_IPC_INVALID_ARGUMENT);
  EXPECT_EQ(answer, &sentinel);
  EXPECT_EQ(len, 7u);
  EXPECT_EQ(cap, 9u);
  // Releasing nothing does nothing.
  ends_->free_response(nullptr, 5, 5);
  ends_->free_response(&sentinel, 0, 0);
}

TEST_F(CInterface, EmptyMessageAndEmptyAnswer) {
  ASSERT_TRUE(start(R"({"match":{"size":0},"answer":{"text":""}})"));
  const uint8_t byte = 0;
  uint8_t* answer = nullptr;
  size_t len = 1;
  size_t cap = 1;
  ASSERT_EQ(ends_->send_message(&byte, 0, &answer, &len, &cap), QV_SDK_IPC_OK);
  EXPECT_NE(answer, nullptr);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(cap, 0u);
  ends_->free_response(answer, len, cap);
}

TEST_F(CInterface, ConcurrentCallsEachGetTheirOwnAnswer) {
  ASSERT_TRUE(start(R"({"answer":{"echo":true}})"));
  std::vector<Reply> replies(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < replies.size(); ++i)
    threads.emplace_back([this, &replies, i] { replies[i] = send(pattern(600'000 + i)); });
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < replies.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(replies[i].rc, 0);
    EXPECT_TRUE(replies[i].answer == pattern(600'000 + i));
  }
}

}  // namespace
}  // namespace qv::ipc_e2e
