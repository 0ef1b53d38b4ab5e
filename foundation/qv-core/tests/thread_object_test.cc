#include "qv/thread_object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_made{0};
std::atomic<int> g_destroyed{0};

// A type with a destructor and heap storage, as a log line buffer has.
struct Tracked {
  Tracked() { ++g_made; }
  virtual ~Tracked() { ++g_destroyed; }
  std::string text;
};

struct Other {
  std::vector<char> bytes;
};

// Each thread gets its own object, kept across calls and destroyed when the
// thread ends (many short threads: freed storage would show as a crash on
// the platform whose emulated thread storage prompted this).
TEST(ThreadObject, EachThreadHasItsOwnDestroyedAtItsEnd) {
  const int before_made = g_made.load();
  const int before_destroyed = g_destroyed.load();
  constexpr int kThreads = 200;
  for (int i = 0; i < kThreads; ++i) {
    std::thread([i] {
      Tracked& first = qv::thread_object<Tracked>();
      first.text.assign(100 + i % 50, 'x');
      EXPECT_EQ(&qv::thread_object<Tracked>(), &first);
      qv::thread_object<Other>().bytes.resize(600 + i % 7);
    }).join();
  }
  EXPECT_EQ(g_made.load() - before_made, kThreads);
  EXPECT_EQ(g_destroyed.load() - before_destroyed, kThreads);
}

TEST(ThreadObject, TwoThreadsNeverShareOne) {
  Tracked* mine = &qv::thread_object<Tracked>();
  Tracked* theirs = nullptr;
  std::thread([&] { theirs = &qv::thread_object<Tracked>(); }).join();
  EXPECT_NE(mine, theirs);
  EXPECT_EQ(&qv::thread_object<Tracked>(), mine);
}

}  // namespace
