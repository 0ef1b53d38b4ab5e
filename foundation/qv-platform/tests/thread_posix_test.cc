#include <pthread.h>
#include <sched.h>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <vector>

#include "qv/platform/thread.h"

namespace qv::platform {
namespace {

cpu_set_t cpus_of_this_thread() {
  cpu_set_t set;
  CPU_ZERO(&set);
  EXPECT_EQ(::pthread_getaffinity_np(::pthread_self(), sizeof set, &set), 0);
  return set;
}

// Kept off its caller's processor only to be placed, the thread may then use
// every processor its caller may, however few: it is never left waiting
// for a busy processor while its caller's is free.
TEST(ThreadBesideCaller, MayRunOnEveryProcessorOfItsCallerOnceStarted) {
  const cpu_set_t original = cpus_of_this_thread();
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &original)) allowed.push_back(cpu);
  ASSERT_FALSE(allowed.empty());
  struct Case {
    const char* what;
    std::vector<int> cpus;
  };
  std::vector<Case> cases = {{"all of the process's", allowed},
                             {"a single one", {allowed.front()}}};
  if (allowed.size() > 1) cases.push_back({"two", {allowed[0], allowed[1]}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cpu_set_t caller;
    CPU_ZERO(&caller);
    for (int cpu : c.cpus) CPU_SET(cpu, &caller);
    ASSERT_EQ(::pthread_setaffinity_np(::pthread_self(), sizeof caller, &caller), 0);
    auto seen = std::make_shared<std::promise<cpu_set_t>>();
    auto result = seen->get_future();
    ASSERT_TRUE(start_thread_beside_caller([seen] { seen->set_value(cpus_of_this_thread()); }));
    const cpu_set_t in_thread = result.get();
    EXPECT_TRUE(CPU_EQUAL(&in_thread, &caller));
  }
  ASSERT_EQ(::pthread_setaffinity_np(::pthread_self(), sizeof original, &original), 0);
}

}  // namespace
}  // namespace qv::platform
