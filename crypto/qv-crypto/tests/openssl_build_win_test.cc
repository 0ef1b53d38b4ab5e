// The cross-built OpenSSL of the Windows build (scripts/windows-deps): the
// folders it reads at run time, openssl.cnf above all, are the
// administrators' folders of Windows builds, never a path of the build
// machine, which on Windows would name a folder any user may create.
#include <openssl/crypto.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(OpenSslBuildWin, RunTimeFoldersAreAdministratorsFolders) {
  struct Case {
    int which;
    const char* expected;
  };
  const Case cases[] = {
      {OPENSSL_DIR, "OPENSSLDIR: \"C:/Program Files/Common Files/SSL\""},
      {OPENSSL_ENGINES_DIR, "ENGINESDIR: \"C:/Program Files/OpenSSL/lib/engines-3\""},
      {OPENSSL_MODULES_DIR, "MODULESDIR: \"C:/Program Files/OpenSSL/lib/ossl-modules\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(std::string(OpenSSL_version(c.which)), c.expected);
  }
}

}  // namespace
