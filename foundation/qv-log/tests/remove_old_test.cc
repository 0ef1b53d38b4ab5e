/*
 * Checks the removal of old log files on real folders with file times set by hand. The first test
 * builds a tree around a cutoff, links it to a second folder, runs the removal once and compares
 * what is left; the second covers a folder that does not exist.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "qv/log/logger.h"
#include "qv/testing/matchers.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono;
namespace fs = std::filesystem;
using qv::log::testing::TempDir;
using qv::log::testing::write_file;

// Sets access and modification time alike. AT_SYMLINK_NOFOLLOW makes a link's own time change
// instead of its target's, which the link case below needs.
void set_mtime(const fs::path& p, system_clock::time_point t) {
  const auto ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = ns / 1'000'000'000;
  times[0].tv_nsec = times[1].tv_nsec = ns % 1'000'000'000;
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

TEST(RemoveOldLogFiles, RemovesOldLogFilesOnlyInsideTheFolder) {
  TempDir dir;
  TempDir outside;
  const auto now = system_clock::now();
  const auto cutoff = now - hours(24 * 14);
  const auto old = now - hours(24 * 15);
  const auto recent = now - hours(24 * 13);

  struct File {
    const char* name;
    system_clock::time_point written;
    bool removed;
  };
  // "x.LOG" and "x.log" must be two files, so the table needs a case-sensitive file system.
  const File kFiles[] = {
      {"x.LOG", old, true},
      {"y.Log", old, true},
      {"sub/deeper/z.log", old, true},
      {"x.log", recent, false},
      {".log", old, false},     // no extension
      {"x.log.1", old, false},  // extension "1"
      {"x.txt", old, false},
      {"at-cutoff.log", cutoff, false},  // not strictly earlier
  };
  fs::create_directories(dir.path() / "sub" / "deeper");
  for (const File& f : kFiles) {
    write_file(dir.path() / f.name, "line\n");
    // Must follow the write, which would otherwise reset the time to now.
    set_mtime(dir.path() / f.name, f.written);
  }
  // Links into another folder: neither followed nor deleted.
  write_file(outside.path() / "target.log", "keep\n");
  set_mtime(outside.path() / "target.log", old);
  fs::create_directory_symlink(outside.path(), dir.path() / "linked-dir");
  fs::create_symlink(outside.path() / "target.log", dir.path() / "link.log");
  // The link itself is aged too, so its survival cannot be put down to being recent.
  set_mtime(dir.path() / "link.log", old);

  EXPECT_THAT(qv::log::remove_old_log_files(dir.path(), cutoff), qv::testing::IsOkAndHolds(3u));
  for (const File& f : kFiles) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(fs::exists(dir.path() / f.name), !f.removed);
  }
  // Asks about the link itself, since fs::exists would follow it to the target.
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.log"));
  EXPECT_TRUE(fs::exists(outside.path() / "target.log"));
}

TEST(RemoveOldLogFiles, FolderThatCannotBeListedIsAnError) {
  TempDir dir;
  EXPECT_THAT(
      qv::log::remove_old_log_files(dir.path() / "missing", system_clock::now()),
      qv::testing::ErrorIs(::testing::Property(&qv::IoError::kind, qv::IoErrorKind::kNotFound)));
}

}  // namespace
