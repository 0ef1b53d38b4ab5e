#include "qv/io_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(IoError, ShapesKeepKindCodeAndText) {
  qv::IoError os = qv::IoError::from_os(5, qv::IoErrorKind::kPermissionDenied, "Access is denied.");
  EXPECT_EQ(os.shape(), qv::IoError::Shape::kOs);
  EXPECT_EQ(os.os_code(), 5);
  EXPECT_EQ(os.text(), "Access is denied. (os error 5)");

  qv::IoError kind = qv::IoError::from_kind(qv::IoErrorKind::kNotFound);
  EXPECT_EQ(kind.os_code(), std::nullopt);
  EXPECT_EQ(kind.text(), "entity not found");

  qv::IoError custom = qv::IoError::custom(qv::IoErrorKind::kNotFound, "registry key not found");
  EXPECT_EQ(custom.shape(), qv::IoError::Shape::kCustom);
  EXPECT_EQ(custom.text(), "registry key not found");
}

TEST(IoError, FromErrnoMapsTheKind) {
  struct Case {
    int err;
    qv::IoErrorKind kind;
  };
  constexpr Case kCases[] = {
      {ENOENT, qv::IoErrorKind::kNotFound},
      {EACCES, qv::IoErrorKind::kPermissionDenied},
      {EPERM, qv::IoErrorKind::kPermissionDenied},
      {EEXIST, qv::IoErrorKind::kAlreadyExists},
      {ENOTEMPTY, qv::IoErrorKind::kDirectoryNotEmpty},
      {ELOOP, qv::IoErrorKind::kFilesystemLoop},
      {EPIPE, qv::IoErrorKind::kBrokenPipe},
      {9999, qv::IoErrorKind::kUncategorized},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.err);
    qv::IoError e = qv::IoError::from_errno(c.err);
    EXPECT_EQ(e.kind(), c.kind);
    EXPECT_EQ(e.os_code(), c.err);
    EXPECT_FALSE(e.message().empty());
  }
}

}  // namespace
