#include "qv/device/device_error.h"

#include <gtest/gtest.h>

TEST(InvalidOsName, Text) {
  EXPECT_EQ(qv::device::to_text({"Plan 9"}), "The OS name is invalid: Plan 9");
  EXPECT_EQ(qv::device::to_text({""}), "The OS name is invalid: ");
}
