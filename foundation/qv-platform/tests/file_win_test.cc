// The Win32 back end's files, process heap and known folders, run under wine.
#include <windows.h>
// windows.h first: the COM declarations build on it.
#include <objbase.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qv/platform/file.h"
#include "qv/platform/known_folders.h"
#include "qv/platform/process.h"
#include "qv/platform/process_heap.h"
#include "qv/testing/matchers.h"

namespace qv::platform {
namespace {

using qv::testing::IsOk;
using qv::testing::IsOkAndHolds;

std::string own_image() {
  auto path = process_image_path(ProcessHandle::current());
  EXPECT_THAT(path, IsOk());
  return path ? *path : std::string();
}

TEST(FileWinTest, OpenedFileKeepsItsIdentity) {
  const std::string exe = own_image();
  auto a = File::open_for_reading(exe);
  auto b = File::open_for_attributes(exe);
  ASSERT_THAT(a, IsOk());
  ASSERT_THAT(b, IsOk());
  EXPECT_EQ(*a->identity(), *b->identity());
  auto stamp = a->stamp();
  ASSERT_THAT(stamp, IsOk());
  EXPECT_GT(stamp->size, 0u);
  EXPECT_THAT(file_stamp(exe), IsOkAndHolds(*stamp));
  auto fs = a->volume_file_system_name();
  ASSERT_THAT(fs, IsOk());
  EXPECT_FALSE(fs->empty());
  // Held with share mode read: nobody may open it for writing meanwhile.
  HANDLE w = CreateFileA(exe.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(w, INVALID_HANDLE_VALUE);
  if (w != INVALID_HANDLE_VALUE) CloseHandle(w);
}

TEST(FileWinTest, RefusalsCarryWindowsCodes) {
  char temp[MAX_PATH + 1] = {};
  ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
  const std::string folder = temp;
  const std::string missing = folder + "qv-no-such-file-here.exe";

  auto dir = File::open_for_reading(folder);
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error(), WindowsError::from_win32(win32::kAccessDenied));
  EXPECT_EQ(dir.error().description, std::string(kNotRegular));

  auto none = File::open_for_reading(missing);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), WindowsError::from_win32(win32::kFileNotFound));

  auto bad = File::open_for_reading("C:\\a\xff.exe");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), WindowsError::from_win32(win32::kInvalidParameter));

  EXPECT_EQ(regular_file_exists(missing).value(), false);
  EXPECT_EQ(regular_file_exists(folder).value(), false);
  EXPECT_EQ(regular_file_exists(own_image()).value(), true);
}

TEST(FileWinTest, FinalPathIsTheLongForm) {
  auto path = final_path_name(own_image());
  ASSERT_THAT(path, IsOk());
  EXPECT_EQ(path->rfind(R"(\\?\)", 0), 0u) << *path;
  EXPECT_FALSE(final_path_name("C:\\qv-no-such-folder\\x.exe"));
}

TEST(ProcessHeapWinTest, AllocatesFromTheProcessHeap) {
  void* p = process_heap_alloc(0);
  ASSERT_NE(p, nullptr);
  process_heap_free(p);
  auto* q = static_cast<char*>(process_heap_alloc(64));
  ASSERT_NE(q, nullptr);
  std::memset(q, 'x', 64);
  // A host frees it with the heap's own call.
  EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, q));
  process_heap_free(nullptr);
}

TEST(KnownFoldersWinTest, LooksUpOnItsOwnThread) {
  const KnownFolderId known[] = {kFolderLocalAppData, kFolderRoamingAppData, kFolderProfile,
                                 kFolderSystem,       kFolderWindows,        kFolderProgramFiles};
  for (const auto& id : known) {
    SCOPED_TRACE(std::string(id.guid));
    auto path = known_folder(id);
    ASSERT_THAT(path, IsOk());
    EXPECT_EQ(path->substr(1, 2), ":\\") << *path;
  }
  // The caller's thread has no apartment afterwards: it may still choose one.
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  EXPECT_EQ(hr, S_OK);
  if (SUCCEEDED(hr)) CoUninitialize();

  auto unknown = known_folder(KnownFolderId{"00000000-1111-2222-3333-444444444444"});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().hresult() & 0x80000000u, 0x80000000u);
  auto malformed = known_folder(KnownFolderId{"not a guid"});
  ASSERT_FALSE(malformed);
  EXPECT_EQ(malformed.error(), WindowsError::from_win32(win32::kInvalidParameter));
}

}  // namespace
}  // namespace qv::platform
