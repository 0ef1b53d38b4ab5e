#include "qv/random/keyed_hash.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qv::random {
namespace {

TEST(KeyedHashTest, SameKeySameHashOtherKeyOtherHash) {
  KeyedHash a(1, 2), b(1, 2), c(1, 3);
  EXPECT_EQ(a("data-id"), b("data-id"));
  EXPECT_NE(a("data-id"), c("data-id"));
  // Every byte and the length count, at every offset of the 8-byte blocks.
  std::set<std::size_t> seen;
  std::string s;
  for (int n = 0; n < 40; ++n) {
    EXPECT_TRUE(seen.insert(a(s)).second) << n;
    s.push_back('x');
  }
  EXPECT_NE(a(std::string("a\0", 2)), a("a"));
}

TEST(KeyedHashTest, EveryMapDrawsItsOwnKey) {
  KeyedHash a, b;
  EXPECT_NE(a("same text"), b("same text"));
  KeyedMap<int> m;
  m.insert_or_assign("k", 1);
  m.insert_or_assign("k", 2);
  KeyedMap<int> copy = m;
  ASSERT_EQ(copy.size(), 1u);
  EXPECT_EQ(copy.find(std::string_view("k"))->second, 2);
}

}  // namespace
}  // namespace qv::random
