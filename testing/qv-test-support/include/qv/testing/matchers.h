// File: qv/testing/matchers.h
//
// GoogleMock matchers for qv::Result (test-only).
//   EXPECT_THAT(parse("1"), IsOkAndHolds(1));
//   EXPECT_THAT(parse("x"), ErrorIs(ParseError::kSyntax));
//   EXPECT_THAT(parse("x"), ErrorIs(Field(&Error::kind, Kind::kSyntax)));
// There is deliberately no "is not OK" matcher: say which error.
#pragma once

#include <gmock/gmock.h>

namespace qv::testing {

MATCHER(IsOk, "is OK") {
  if (arg.has_value()) return true;
  *result_listener << "holds an error";
  return false;
}

MATCHER_P(IsOkAndHolds, inner, "is OK and holds a matching value") {
  if (!arg.has_value()) {
    *result_listener << "holds an error";
    return false;
  }
  return ::testing::ExplainMatchResult(inner, *arg, result_listener);
}

MATCHER_P(ErrorIs, inner, "holds a matching error") {
  if (arg.has_value()) {
    *result_listener << "is OK";
    return false;
  }
  return ::testing::ExplainMatchResult(inner, arg.error(), result_listener);
}

}  // namespace qv::testing
