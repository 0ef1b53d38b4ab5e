#include "qv/shared_string.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

TEST(SharedString, ClonesShareOneCountedCopy) {
  std::string source = "vault";
  qv::SharedString a = qv::shared_str_from_str(source);
  source[0] = 'x';  // a copy, not a view
  EXPECT_EQ(a.view(), "vault");
  EXPECT_EQ(a.use_count(), 1u);
  {
    qv::SharedString b = a;
    EXPECT_TRUE(b.same_storage(a));
    EXPECT_EQ(a.use_count(), 2u);
    qv::SharedString c = std::move(b);
    EXPECT_EQ(a.use_count(), 2u);
    EXPECT_TRUE(b.empty());  // NOLINT: moved-from is the static empty text
  }
  EXPECT_EQ(a.use_count(), 1u);
  EXPECT_EQ(qv::shared_str_from_str("").use_count(), 1u);
}

TEST(SharedString, StaticInstancesAreNeverCounted) {
  static constexpr qv::SharedString kName = qv::SharedString::from_static("mp");
  qv::SharedString copy = kName;
  EXPECT_FALSE(copy.is_counted());
  EXPECT_EQ(copy.use_count(), 0u);
  EXPECT_TRUE(copy.same_storage(kName));
  qv::SharedString empty;
  EXPECT_FALSE(empty.is_counted());
  EXPECT_EQ(empty.view(), "");
}

TEST(SharedString, EqualityAndHashFollowTheBytes) {
  qv::SharedString a = qv::shared_str_from_str("abc");
  qv::SharedString b = qv::shared_str_from_str("abc");
  EXPECT_FALSE(a.same_storage(b));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, qv::SharedString::from_static("abc"));
  EXPECT_FALSE(a == qv::shared_str_from_str("abd"));
  EXPECT_FALSE(a == qv::shared_str_from_str("ab"));
  EXPECT_EQ(qv::SharedString(), qv::shared_str_from_str(""));
  std::unordered_set<qv::SharedString> set{a};
  EXPECT_EQ(set.count(b), 1u);
}

TEST(SharedString, CountsAcrossThreads) {
  qv::SharedString s = qv::shared_str_from_str("shared");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([s] {
      for (int i = 0; i < 10000; ++i) {
        qv::SharedString c = s;
        ASSERT_EQ(c.view(), "shared");
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(s.use_count(), 1u);
}

}  // namespace
