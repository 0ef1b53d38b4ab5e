#include "qv/ssh/ssh_keys.h"

#include "qv/encoding/encoding.h"
#include "qv/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qv::ssh {
namespace {

namespace fs = std::filesystem;

// Keys come from the real tools at test time, so the reader is checked
// against what users actually paste.
class SshKeysTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::system("command -v ssh-keygen >/dev/null 2>&1") != 0) return;
    dir_ = new qv::testing::TempDir;
    const std::string d = dir_->path().string();
    const std::string cmds[] = {
        "ssh-keygen -q -t ed25519 -N '' -C '' -f " + d + "/ed",
        "ssh-keygen -q -t rsa -b 2048 -N '' -C '' -f " + d + "/rsa",
        "ssh-keygen -q -t rsa -b 1024 -m PEM -N '' -C '' -f " + d + "/rsa_pkcs1",
        "ssh-keygen -q -t rsa -b 3072 -m PKCS8 -N '' -C '' -f " + d + "/rsa_pkcs8",
        "openssl genpkey -algorithm ed25519 -out " + d + "/ed_pkcs8",
        "ssh-keygen -q -t ed25519 -N secret -C '' -f " + d + "/ed_encrypted",
        "ssh-keygen -q -t rsa -b 1024 -m PKCS8 -N secret -C '' -f " + d + "/rsa_pkcs8_encrypted",
        "ssh-keygen -q -t rsa -b 1024 -m PEM -N secret -C '' -f " + d + "/rsa_pkcs1_encrypted",
        "ssh-keygen -q -t ecdsa -N '' -C '' -f " + d + "/ecdsa",
        "ssh-keygen -q -t ecdsa -m PEM -N '' -C '' -f " + d + "/ecdsa_pem",
    };
    for (const auto& c : cmds) ASSERT_EQ(std::system((c + " >/dev/null 2>&1").c_str()), 0) << c;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!dir_) GTEST_SKIP() << "ssh-keygen is not installed";
  }

  static std::string path(const std::string& name) { return (dir_->path() / name).string(); }
  static std::string read(const std::string& name) {
    std::ifstream in(path(name));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[512];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    if (p) pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }
  static std::string field(const std::string& line, int index) {
    std::istringstream in(line);
    std::string word;
    for (int i = 0; i <= index; ++i) in >> word;
    return word;
  }
  static void write_private(const std::string& name, std::string_view text) {
    std::ofstream(path(name)) << text;
    ::chmod(path(name).c_str(), 0600);
  }

  static inline qv::testing::TempDir* dir_ = nullptr;
};

TEST_F(SshKeysTest, EveryFormatGivesTheToolsPublicKeyAndFingerprint) {
  struct Case {
    const char* file;
    SshKeyType type;
  };
  const Case cases[] = {
      {"ed", {SshKeyType::Algorithm::kEd25519, 0}},
      {"rsa", {SshKeyType::Algorithm::kRsa, 2048}},
      {"rsa_pkcs1", {SshKeyType::Algorithm::kRsa, 1024}},
      {"rsa_pkcs8", {SshKeyType::Algorithm::kRsa, 3072}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto key = ssh_private_key_parse_pem(read(c.file), std::nullopt);
    ASSERT_TRUE(key) << to_text(key.error());
    EXPECT_EQ(key->type(), c.type);
    const SshPublicKey pub = ssh_public_key_of_private(*key);
    const std::string tool_public = run("ssh-keygen -y -f " + path(c.file));
    EXPECT_EQ(ssh_public_key_to_openssh_text(pub),
              field(tool_public, 0) + " " + field(tool_public, 1));
    const std::string tool_print = run("ssh-keygen -l -E sha256 -f " + path(c.file));
    EXPECT_EQ(ssh_public_key_fingerprint(pub), field(tool_print, 1));
  }
}

TEST_F(SshKeysTest, OpenSshOutputIsReadByTheToolAndByUs) {
  for (const char* file : {"ed", "rsa", "rsa_pkcs1", "rsa_pkcs8", "ed_pkcs8"}) {
    SCOPED_TRACE(file);
    auto key = ssh_private_key_parse_pem(read(file), std::nullopt);
    ASSERT_TRUE(key) << to_text(key.error());
    auto text = ssh_private_key_to_openssh_text(*key, std::nullopt, false, 0);
    ASSERT_TRUE(text);
    const std::string out = std::string(file) + ".out";
    write_private(out, text->view());
    const std::string ours = ssh_public_key_to_openssh_text(ssh_public_key_of_private(*key));
    const std::string tool_public = run("ssh-keygen -y -f " + path(out));
    EXPECT_EQ(field(tool_public, 0) + " " + field(tool_public, 1), ours);
    auto again = ssh_private_key_parse_pem(text->view(), std::nullopt);
    ASSERT_TRUE(again);
    EXPECT_EQ(ssh_public_key_to_openssh_text(ssh_public_key_of_private(*again)), ours);
  }
}

TEST_F(SshKeysTest, GivenCheckIntegerReproducesTheToolsFile) {
  for (const char* file : {"ed", "rsa"}) {
    SCOPED_TRACE(file);
    const std::string original = read(file);
    // The tool's own check integer sits after the header, the key count,
    // the public blob and the private section's length.
    std::string body;
    std::istringstream lines(original);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("-----", 0) != 0) body += line;
    auto bytes = encoding::base64_decode(body);
    ASSERT_TRUE(bytes);
    auto u32_at = [&](std::size_t at) {
      return (std::uint32_t{(*bytes)[at]} << 24) | (std::uint32_t{(*bytes)[at + 1]} << 16) |
             (std::uint32_t{(*bytes)[at + 2]} << 8) | std::uint32_t{(*bytes)[at + 3]};
    };
    const std::size_t public_len_at = 15 + 8 + 8 + 4 + 4;
    const std::size_t check_at = public_len_at + 4 + u32_at(public_len_at) + 4;
    const std::uint32_t check = u32_at(check_at);

    auto key = ssh_private_key_parse_pem(original, std::nullopt);
    ASSERT_TRUE(key);
    auto text = ssh_private_key_to_openssh_text(*key, std::nullopt, true, check);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->view(), original);
  }
}

TEST_F(SshKeysTest, RefusalsByKind) {
  struct Case {
    std::string text;
    SshKeyErrorKind kind;
  };
  const std::string ed = read("ed");
  std::string damaged_check = ed;
  {
    // Damage a character inside the private section.
    const auto at = damaged_check.find('\n', 40) + 1 + 140;
    damaged_check[at] = damaged_check[at] == 'A' ? 'B' : 'A';
  }
  const Case cases[] = {
      {"", SshKeyErrorKind::kNotAKey},
      {"not a key at all", SshKeyErrorKind::kNotAKey},
      {"-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", SshKeyErrorKind::kNotAKey},
      {"-----BEGIN OPENSSH PRIVATE KEY-----\n!!!!\n-----END OPENSSH PRIVATE KEY-----\n",
       SshKeyErrorKind::kNotAKey},
      {ed.substr(0, ed.size() / 2), SshKeyErrorKind::kNotAKey},  // no END line
      {"-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmU=\n"
       "-----END OPENSSH PRIVATE KEY-----\n",
       SshKeyErrorKind::kMalformedOpenSsh},
      {damaged_check, SshKeyErrorKind::kMalformedOpenSsh},
      {read("ed_encrypted"), SshKeyErrorKind::kEncrypted},
      {read("rsa_pkcs8_encrypted"), SshKeyErrorKind::kEncrypted},
      {read("rsa_pkcs1_encrypted"), SshKeyErrorKind::kEncrypted},
      {read("ecdsa"), SshKeyErrorKind::kUnsupportedKeyType},
      {read("ecdsa_pem"), SshKeyErrorKind::kUnsupportedKeyType},
  };
  for (const Case& c : cases) {
    auto key = ssh_private_key_parse_pem(c.text, std::nullopt);
    ASSERT_FALSE(key) << c.text;
    EXPECT_EQ(key.error(), c.kind) << c.text << " -> " << to_text(key.error());
  }
}

TEST_F(SshKeysTest, PassphrasesAreRefused) {
  auto key = ssh_private_key_parse_pem(read("ed"), std::string_view("pw"));
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error(), SshKeyErrorKind::kPassphraseUnsupported);
  auto plain = ssh_private_key_parse_pem(read("ed"), std::nullopt);
  ASSERT_TRUE(plain);
  auto text = ssh_private_key_to_openssh_text(*plain, std::string_view("pw"), false, 0);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), SshKeyErrorKind::kPassphraseUnsupported);
}

TEST_F(SshKeysTest, RandomCheckIntegersDiffer) {
  auto key = ssh_private_key_parse_pem(read("ed"), std::nullopt);
  ASSERT_TRUE(key);
  auto a = ssh_private_key_to_openssh_text(*key, std::nullopt, false, 0);
  auto b = ssh_private_key_to_openssh_text(*key, std::nullopt, false, 0);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->view(), b->view());
}

}  // namespace
}  // namespace qv::ssh
