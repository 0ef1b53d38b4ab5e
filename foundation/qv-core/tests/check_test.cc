#include "qv/check.h"

#include <gtest/gtest.h>

namespace {

#ifndef NDEBUG
TEST(CheckDeathTest, FailedCheckNamesTheCondition) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(QV_DCHECK(1 + 1 == 3), "check failed: 1 \\+ 1 == 3");
}

TEST(CheckDeathTest, SecondCallerInsideOneAtATimeFails) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  qv::OneAtATime guard;
  guard.enter();
  EXPECT_DEATH(guard.enter(), "check failed");
}

TEST(CheckDeathTest, ReadersOrOneWriterRefusesAWriterBesideAnyoneElse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  {
    qv::ReadersOrOneWriter guard;
    auto reading = guard.shared();
    EXPECT_DEATH(guard.enter_exclusive(), "check failed");
  }
  {
    qv::ReadersOrOneWriter guard;
    auto writing = guard.exclusive();
    EXPECT_DEATH(guard.enter_shared(), "check failed");
    EXPECT_DEATH(guard.enter_exclusive(), "check failed");
  }
}

TEST(CheckDeathTest, OneAtATimeScopeHoldsUntilItEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  qv::OneAtATime guard;
  auto in = guard.scope();
  EXPECT_DEATH(guard.enter(), "check failed");
}
#endif

TEST(Check, ReadersShareAndAWriterFollowsThem) {
  qv::ReadersOrOneWriter guard;
  {
    auto a = guard.shared();
    auto b = guard.shared();
    qv::ReadersOrOneWriter copy = guard;
    auto c = copy.exclusive();  // the copy is idle although the original is read
  }
  { auto w = guard.exclusive(); }
  { auto r = guard.shared(); }
  {
    qv::OneAtATime one;
    { auto in = one.scope(); }
    auto again = one.scope();
  }
}

TEST(Check, OneAtATimeAllowsTurnsAndCopiesStartIdle) {
  qv::OneAtATime guard;
  guard.enter();
  qv::OneAtATime copy = guard;
  copy.enter();  // the copy is idle although the original is busy
  copy.leave();
  guard.leave();
  guard.enter();
  guard.leave();
  QV_DCHECK(true);
}

}  // namespace
