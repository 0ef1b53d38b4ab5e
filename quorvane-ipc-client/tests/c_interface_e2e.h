// The library's C interface end to end, on either back end: the cases of
// c_interface_e2e_test.cc run against the stand-in desktop application
// serving the SDK pipe, started by each back end's test
// (c_interface_test.cc on the emulated machine, c_interface_e2e_win.cc
// under wine with the library loaded as a host loads it).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "qv/ipc_client/qv_sdk_ipc_client.h"

namespace qv::ipc_e2e {

enum class Install { kSigned, kUnsignedBuildTree };

// One case's ends on one back end: the stand-in application, and the
// library's two calls.
class SdkEnds {
 public:
  virtual ~SdkEnds() = default;
  // The stand-in serving the SDK pipe with `rules` (its script's rules,
  // comma-separated), installed and signed or unsigned in the build tree,
  // until the case ends.
  virtual ::testing::AssertionResult start(const std::string& rules, Install install) = 0;
  virtual int32_t send_message(const uint8_t* message, size_t message_len, uint8_t** out_answer,
                               size_t* out_len, size_t* out_cap) = 0;
  virtual void free_response(uint8_t* answer, size_t len, size_t cap) = 0;
};

// Each back end's: the ends of one case, and what a suite needs on the
// machine, made before its first case and removed after its last.
std::unique_ptr<SdkEnds> make_sdk_ends();
void set_up_sdk_machine();
void tear_down_sdk_machine();

struct Reply {
  int32_t rc = 99;
  std::string answer;
};

// Distinct bytes at every position, across the 500,000-byte frames too.
inline std::string pattern(std::size_t n) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(i * 131 + i / 499'999);
  return out;
}

class CInterface : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { set_up_sdk_machine(); }
  static void TearDownTestSuite() { tear_down_sdk_machine(); }
  void SetUp() override { ends_ = make_sdk_ends(); }
  void TearDown() override { ends_.reset(); }

  ::testing::AssertionResult start(const std::string& rules, Install install = Install::kSigned) {
    return ends_->start(rules, install);
  }
  // One message through the library; the answer copied out and released.
  Reply send(std::string_view message) {
    uint8_t* answer = nullptr;
    size_t len = 0;
    size_t cap = 0;
    Reply reply;
    reply.rc = ends_->send_message(reinterpret_cast<const uint8_t*>(message.data()), message.size(),
                                   &answer, &len, &cap);
    if (reply.rc == 0) {
      EXPECT_NE(answer, nullptr);
      EXPECT_EQ(len, cap);
      reply.answer.assign(reinterpret_cast<const char*>(answer), len);
      ends_->free_response(answer, len, cap);
    }
    return reply;
  }

  std::unique_ptr<SdkEnds> ends_;
};

}  // namespace qv::ipc_e2e
