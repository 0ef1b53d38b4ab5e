#include "qv/secret.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <atomic>
#include <memory>

namespace {

TEST(SecretBuffer, GrowsResizesAndKeepsSpareCapacityZero) {
  qv::SecretBuffer buf;
  EXPECT_TRUE(buf.empty());
  EXPECT_EQ(buf.view(), "");
  buf.append(std::string_view("abc"));
  buf.push_back('d');
  const std::size_t first_capacity = buf.capacity();
  buf.append(std::string(first_capacity, 'x'));  // forces growth
  EXPECT_GT(buf.capacity(), first_capacity);
  EXPECT_EQ(buf.view(), "abcd" + std::string(first_capacity, 'x'));

  buf.resize(2);
  EXPECT_EQ(buf.view(), "ab");
  for (std::size_t i = buf.size(); i < buf.capacity(); ++i) {
    ASSERT_EQ(buf.data()[i], 0) << i;  // the cut-off bytes were wiped
  }
  buf.resize(4);
  EXPECT_EQ(buf.view(), std::string_view("ab\0\0", 4));

  qv::SecretBuffer zeros(3);
  EXPECT_EQ(zeros.view(), std::string_view("\0\0\0", 3));
}

TEST(SecretBuffer, CopiesAreExplicitAndMovesSteal) {
  qv::SecretBuffer a(std::string_view("key"));
  qv::SecretBuffer b = a.clone();
  EXPECT_EQ(a, b);
  EXPECT_NE(a.data(), b.data());
  b[0] = 'K';
  EXPECT_FALSE(a == b);
  const std::uint8_t* storage = a.data();
  qv::SecretBuffer c = std::move(a);
  EXPECT_EQ(c.data(), storage);
  EXPECT_TRUE(a.empty());  // NOLINT: moved-from state is specified
  c = std::move(b);
  EXPECT_EQ(c.view(), "Key");
  c.clear();
  EXPECT_TRUE(c.empty());
  EXPECT_GT(c.capacity(), 0u);
  EXPECT_EQ(c.data()[0], 0);
}

TEST(SecretBuffer, AppendingItsOwnContentSurvivesGrowth) {
  // Growth moves the bytes to a new block: the appended copy must come from there.
  qv::SecretBuffer buf(std::string_view("0123456789abcdef"));
  buf.append(buf.bytes());
  EXPECT_EQ(buf.view(), "0123456789abcdef0123456789abcdef");
  buf.append(buf.view().substr(30));  // a tail of itself, with room to spare
  EXPECT_EQ(buf.view(), "0123456789abcdef0123456789abcdefef");

  qv::SecretString text("0123456789abcdef");
  for (int i = 0; i < 3; ++i) text.append(text.view());
  std::string expected;
  for (int i = 0; i < 8; ++i) expected += "0123456789abcdef";
  EXPECT_EQ(text.view(), expected);
  EXPECT_EQ(text.c_str()[text.size()], '\0');
}

TEST(SecretString, IsTextWithATerminator) {
  qv::SecretString s;
  EXPECT_STREQ(s.c_str(), "");
  s.append("pass");
  s.push_back('!');
  EXPECT_EQ(s.view(), "pass!");
  EXPECT_STREQ(s.c_str(), "pass!");
  EXPECT_GE(s.capacity(), s.size());
  s.resize(2);
  EXPECT_STREQ(s.c_str(), "pa");
  std::string big(100, 'z');
  s.append(big);
  EXPECT_EQ(s.size(), 102u);
  EXPECT_EQ(s.c_str()[102], '\0');
  EXPECT_EQ(s.clone(), s);
  auto t = qv::SecretString::from_buffer(qv::SecretBuffer(std::string_view("héllo")));
  EXPECT_STREQ(t.c_str(), "héllo");
}

// Watches the sized deallocations that SecretBuffer makes, to see that a block
// is all zeros when it is handed back.
std::atomic<bool> g_watch{false};
std::atomic<int> g_freed{0};
std::atomic<int> g_dirty{0};

struct Watch {
  Watch() {
    g_freed = 0;
    g_dirty = 0;
    g_watch = true;
  }
  ~Watch() { g_watch = false; }
};

TEST(SecretBuffer, FreedBlocksAreWipedOnGrowthAndDestruction) {
  std::string secret(40, 's');
  {
    auto buf = std::make_unique<qv::SecretBuffer>(std::string_view(secret));
    buf->resize(10);
    {
      Watch w;
      buf->reserve(buf->capacity() + 1);  // growth frees the old block
    }
    EXPECT_EQ(g_freed, 1);
    EXPECT_EQ(g_dirty, 0);
    EXPECT_EQ(buf->view(), secret.substr(0, 10));
    qv::SecretBuffer* raw = buf.release();
    {
      Watch w;
      raw->~SecretBuffer();
    }
    EXPECT_EQ(g_freed, 1);
    EXPECT_EQ(g_dirty, 0);
    ::operator delete(static_cast<void*>(raw));
  }
  {
    qv::SecretString s("pw");  // short text has no inline buffer to escape
    qv::SecretString other("other");
    {
      Watch w;
      s = std::move(other);  // move-assignment releases the old block
    }
    EXPECT_EQ(g_freed, 1);
    EXPECT_EQ(g_dirty, 0);
  }
}

TEST(SecretBuffer, ABufferForOverwriteIsWipedAndGrowsLikeAnother) {
  EXPECT_TRUE(qv::SecretBuffer::for_overwrite(0).empty());
  {
    auto buf = std::make_unique<qv::SecretBuffer>(qv::SecretBuffer::for_overwrite(5));
    EXPECT_EQ(buf->size(), 5u);
    EXPECT_EQ(buf->capacity(), 5u);
    std::memcpy(buf->data(), "hello", 5);
    buf->resize(7);  // growth past an exact fit: the new bytes are zero
    EXPECT_EQ(buf->view(), std::string_view("hello\0\0", 7));
    for (std::size_t i = buf->size(); i < buf->capacity(); ++i) ASSERT_EQ(buf->data()[i], 0) << i;
    qv::SecretBuffer* raw = buf.release();
    {
      Watch w;
      raw->~SecretBuffer();
    }
    EXPECT_EQ(g_freed, 1);
    EXPECT_EQ(g_dirty, 0);
    ::operator delete(static_cast<void*>(raw));
  }
}

TEST(SecretBuffer, WipeAndCompare) {
  unsigned char bytes[64];
  std::memset(bytes, 0xab, sizeof bytes);
  qv::secure_wipe(bytes, sizeof bytes);
  for (unsigned char c : bytes) ASSERT_EQ(c, 0);
  const qv::SecretBuffer ab(std::string_view("ab"));
  EXPECT_TRUE(
      qv::constant_time_equal(ab.bytes(), qv::SecretBuffer(std::string_view("ab")).bytes()));
  EXPECT_FALSE(
      qv::constant_time_equal(ab.bytes(), qv::SecretBuffer(std::string_view("abc")).bytes()));
  EXPECT_FALSE(
      qv::constant_time_equal(ab.bytes(), qv::SecretBuffer(std::string_view("aB")).bytes()));
}

}  // namespace

// Replaces the sized form only; it checks and then hands the block to the
// ordinary deallocation, which matches the allocation.
#pragma GCC diagnostic ignored "-Wsized-deallocation"
void operator delete(void* p, std::size_t n) noexcept {
  if (g_watch.load() && p != nullptr) {
    ++g_freed;
    const auto* bytes = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) {
      if (bytes[i] != 0) {
        ++g_dirty;
        break;
      }
    }
  }
  ::operator delete(p);
}
