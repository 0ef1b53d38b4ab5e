#include "protected_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <gtest/gtest.h>

#include "qv/testing/matchers.h"
#include "qv/testing/temp_dir.h"

namespace qv::platform::internal {
namespace {

namespace fs = std::filesystem;
using ::qv::testing::IsOkAndHolds;

// The checks of the files that decide trust: a file is read only when it and,
// for the system's trust store, every folder above it could not have been
// changed by anyone but the administrator.
class ProtectedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Under the working folder (the build tree), which as the administrator
    // runs the tests is the administrator's all the way up; /tmp is
    // writable by everyone.
    std::string tmpl = (fs::current_path() / "qv-protected-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    ::chmod(root_.c_str(), 0755);
    fs::create_directories(root_ / "trust");
    ::chmod((root_ / "trust").c_str(), 0755);
    file_ = root_ / "trust" / "roots.pem";
    std::ofstream(file_) << "anchors";
    ::chmod(file_.c_str(), 0644);
  }
  void TearDown() override { fs::remove_all(root_); }

  static std::optional<std::string> read(const fs::path& p, Protection protection) {
    auto r = read_protected_file(p, protection);
    EXPECT_TRUE(r.has_value());
    return r ? *r : std::nullopt;
  }

  // Whether every folder from `dir` up to the root is the administrator's
  // and writable by nobody else.
  static bool system_owned_chain(fs::path dir) {
    for (;; dir = dir.parent_path()) {
      struct stat st {};
      if (::lstat(dir.c_str(), &st) != 0 || st.st_uid != 0 || (st.st_mode & 022) != 0) return false;
      if (dir == dir.root_path()) return true;
    }
  }

  fs::path root_;
  fs::path file_;
};

TEST_F(ProtectedFileTest, FileOnlyProtectionLooksAtTheFileAlone) {
  EXPECT_EQ(read(file_, Protection::kFileOnly), "anchors");
  EXPECT_EQ(read(root_ / "trust" / "absent.pem", Protection::kFileOnly), std::nullopt);
  ::chmod(file_.c_str(), 0664);
  EXPECT_EQ(read(file_, Protection::kFileOnly), std::nullopt);
  ::chmod(file_.c_str(), 0646);
  EXPECT_EQ(read(file_, Protection::kFileOnly), std::nullopt);
  ::chmod(file_.c_str(), 0644);
  fs::create_symlink(file_, root_ / "trust" / "link.pem");
  EXPECT_EQ(read(root_ / "trust" / "link.pem", Protection::kFileOnly), std::nullopt);
}

TEST_F(ProtectedFileTest, SystemPathProtectionChecksEveryFolderFromTheRoot) {
  if (::geteuid() != 0 || !system_owned_chain(root_))
    GTEST_SKIP() << "needs folders of the administrator";
  struct Case {
    const char* what;
    std::function<void()> change;
    bool read;
  };
  const Case cases[] = {
      {"administrator's all the way", [] {}, true},
      {"folder writable by its group", [&] { ::chmod((root_ / "trust").c_str(), 0775); }, false},
      {"folder writable by everyone", [&] { ::chmod(root_.c_str(), 0757); }, false},
      {"folder of another user", [&] { ::chown((root_ / "trust").c_str(), 4242, 0); }, false},
      {"file of another user", [&] { ::chown(file_.c_str(), 4242, 0); }, false},
      {"file writable by others", [&] { ::chmod(file_.c_str(), 0666); }, false},
      {"a folder on the path is a link",
       [&] {
         fs::rename(root_ / "trust", root_ / "real");
         fs::create_directory_symlink(root_ / "real", root_ / "trust");
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_EQ(read(file_, Protection::kSystemPath),
              c.read ? std::optional<std::string>("anchors") : std::nullopt);
    TearDown();
    SetUp();
  }
  // A folder under /tmp is refused: anyone may write /tmp.
  const qv::testing::TempDir dir;
  const fs::path& tmp = dir.path();
  std::ofstream(tmp / "roots.pem") << "anchors";
  EXPECT_EQ(read(tmp / "roots.pem", Protection::kSystemPath), std::nullopt);
  EXPECT_EQ(read(tmp / "roots.pem", Protection::kFileOnly), "anchors");
}

}  // namespace
}  // namespace qv::platform::internal
