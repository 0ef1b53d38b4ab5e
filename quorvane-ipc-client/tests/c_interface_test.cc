// The C interface on the emulated machine: the shared cases
// (c_interface_e2e_test.cc) against the library linked in and the stand-in
// desktop installed and signed on a machine folder of the case's own, and
// the cases that need the emulation or reach past the C interface.
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "c_interface_e2e.h"
#include "qv/ipc/pipe_exchange.h"
#include "qv/platform/emulation.h"
#include "qv/platform/process.h"
#include "qv/stand_in/launcher.h"
#include "qv/testing/matchers.h"
#include "qv/testing/temp_dir.h"

namespace qv::ipc_e2e {
namespace {

using qv::stand_in::StandInDesktop;

class EmulatedEnds : public SdkEnds {
 public:
  EmulatedEnds() {
    qv::platform::set_state_directory(temp_.path() / "machine");
    qv::platform::set_pipe_directory(temp_.path() / "pipes");
  }
  ~EmulatedEnds() override {
    app_.reset();
    qv::platform::clear_session_assignments();
  }

  ::testing::AssertionResult start(const std::string& rules, Install install) override {
    auto app = StandInDesktop::start(temp_.path(), R"({"sdk":{"rules":[)" + rules + "]}}",
                                     install == Install::kSigned
                                         ? StandInDesktop::Install::kSigned
                                         : StandInDesktop::Install::kUnsignedBuildTree);
    if (!app) return ::testing::AssertionFailure() << "the stand-in did not start";
    app_.emplace(std::move(*app));
    return ::testing::AssertionSuccess();
  }
  int32_t send_message(const uint8_t* message, size_t message_len, uint8_t** out_answer,
                       size_t* out_len, size_t* out_cap) override {
    return qv_sdk_ipc_send_message(message, message_len, out_answer, out_len, out_cap);
  }
  void free_response(uint8_t* answer, size_t len, size_t cap) override {
    qv_sdk_ipc_free_response(answer, len, cap);
  }

  pid_t app_pid() const { return app_->pid(); }

 private:
  qv::testing::TempDir temp_;
  std::optional<StandInDesktop> app_;
};

}  // namespace

std::unique_ptr<SdkEnds> make_sdk_ends() { return std::make_unique<EmulatedEnds>(); }
void set_up_sdk_machine() {}
void tear_down_sdk_machine() {}

namespace {

// The session of the server is placed through this process's platform
// layer, which the shared library does not share; so this goes through the
// exchange the library is built on.
TEST_F(CInterface, RefusesAServerInAnotherSession) {
  ASSERT_TRUE(start(R"({"answer":{"text":"secret accepted"}})"));
  const pid_t app = static_cast<EmulatedEnds&>(*ends_).app_pid();
  auto own = qv::platform::process_session_id(qv::platform::current_process_id());
  ASSERT_TRUE(own);
  ASSERT_TRUE(qv::platform::assign_foreign_session(static_cast<std::uint32_t>(app), *own + 1));
  EXPECT_THAT(qv::ipc::pipe_exchange(qv::ipc::kSdkPipeName, qv::SecretBuffer("secret")),
              qv::testing::ErrorIs(qv::ipc::IpcErrorKind::kConnect));
}

// Begun on the calling thread and finished on the reactor: an answer that
// came within the wait, one left wholly to the reactor, and a request too
// large to be written at once.
TEST_F(CInterface, TwoStepExchangeGetsTheWholeAnswerHoweverLongTheWait) {
  using namespace std::chrono_literals;
  ASSERT_TRUE(start(R"({"answer":{"echo":true}})"));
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
}  // namespace qv::ipc_e2e
