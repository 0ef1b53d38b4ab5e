#include "qv/platform/windows_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace qv::platform {
namespace {

using K = WindowsErrorKind;

struct Case {
  const char* what;
  WindowsError error;
  K kind;
  std::uint32_t code;
  const char* text;
};

TEST(WindowsErrorTest, ConversionsAndTexts) {
  const Case cases[] = {
      {"last error 5", WindowsError::from_win32(5), K::kWin32, 5, "Error Win32(0x00000005)"},
      {"last error 0", WindowsError::from_win32(0), K::kHresult, 0, "Error HRESULT(0x00000000)"},
      {"facility win32 hresult", WindowsError::from_hresult(0x80070584), K::kWin32, 1412,
       "Error Win32(0x00000584)"},
      {"last error above 16 bits", WindowsError::from_win32(0x12345), K::kWin32, 0x2345,
       "Error Win32(0x00002345)"},
      {"plain hresult", WindowsError::from_hresult(0x800B0100), K::kHresult, 0x800B0100,
       "Error HRESULT(0x800B0100)"},
      {"ntstatus", WindowsError::from_ntstatus(0xC0000022), K::kNtstatus, 0xC0000022,
       "Error NTSTATUS(0xC0000022)"},
      {"errno ENOENT", WindowsError::from_errno(ENOENT), K::kWin32, 2, "Error Win32(0x00000002)"},
      {"errno EACCES", WindowsError::from_errno(EACCES), K::kWin32, 5, "Error Win32(0x00000005)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.error.kind, c.kind);
    EXPECT_EQ(c.error.code, c.code);
    EXPECT_EQ(fmt_windows_error(c.error), c.text);
  }
}

TEST(WindowsErrorTest, DescriptionIsTrimmedAndDroppedWhenEmpty) {
  auto e = WindowsError::from_win32(5).with_description("Access is denied.\r\n \t");
  EXPECT_EQ(fmt_windows_error(e), "Error Win32(0x00000005): Access is denied.");
  auto blank = WindowsError::from_win32(5).with_description(" \r\n");
  EXPECT_EQ(fmt_windows_error(blank), "Error Win32(0x00000005)");
}

TEST(WindowsErrorTest, HresultForms) {
  EXPECT_EQ(WindowsError::from_win32(5).hresult(), 0x80070005u);
  EXPECT_EQ(WindowsError::from_ntstatus(0xC0000022).hresult(), 0xD0000022u);
  EXPECT_EQ(hresult_from_win32(0x80073D54), 0x80073D54u);
}

}  // namespace
}  // namespace qv::platform
