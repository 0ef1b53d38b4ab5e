#include "qv/platform/thread.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>

namespace qv::platform {
namespace {

TEST(ThreadBesideCaller, RunsTheWorkWithWhatItHoldsOnAThreadOfItsOwn) {
  auto ran = std::make_shared<std::promise<std::pair<std::thread::id, std::string>>>();
  auto result = ran->get_future();
  auto text = std::make_shared<std::string>("held");
  ASSERT_TRUE(start_thread_beside_caller([ran, text] {
    ran->set_value({std::this_thread::get_id(), *text});
  }));
  const auto [id, seen] = result.get();
  EXPECT_NE(id, std::this_thread::get_id());
  EXPECT_EQ(seen, "held");
}

}  // namespace
}  // namespace qv::platform
