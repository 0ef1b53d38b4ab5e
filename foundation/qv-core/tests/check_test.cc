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
#endif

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
