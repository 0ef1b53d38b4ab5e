#include "code_signing_internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <gtest/gtest.h>

#include "qv/platform/emulation.h"
#include "qv/test_child/child_process.h"
#include "qv/testing/matchers.h"
#include "qv/test_signing/test_signing.h"
#include "qv/testing/temp_dir.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
using ::qv::test_signing::IssueOptions;
using ::qv::test_signing::TestCa;
using ::qv::testing::ErrorIs;
using ::qv::testing::IsOk;
using ::qv::testing::IsOkAndHolds;

class CodeSigningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    set_state_directory(root_ / "machine");
    ASSERT_THAT(add_trust_anchor(ca_.certificate_pem()), IsOk());
    file_ = (root_ / "app.bin").string();
    std::ofstream(file_) << "program bytes";
  }

  // The code signature of the file at `path`, opened for the purpose.
  static CodeSignature signature_of(const std::string& path) {
    auto file = File::open_for_reading(path);
    EXPECT_THAT(file, IsOk());
    auto sig = file_code_signature(*file);
    EXPECT_THAT(sig, IsOk());
    return *sig;
  }

  Result<VerifiedSignature, WindowsError> verify() {
    auto file = File::open_for_reading(file_);
    EXPECT_THAT(file, IsOk());
    auto sig = file_code_signature(*file);
    EXPECT_THAT(sig, IsOk());
    return verify_file_signature(*file, *sig, true);
  }

  qv::testing::TempDir temp_;

  fs::path root_;
  std::string file_;
  TestCa ca_{"Test Root"};
};

TEST_F(CodeSigningTest, GenuineSignatureYieldsSignerAndItsNames) {
  auto signer = ca_.issue("Marrowind Inc.");
  auto second = ca_.issue("Second");
  ASSERT_TRUE(signer.sign_file_with(file_, {&second}));
  auto ok = verify();
  ASSERT_THAT(ok, IsOk());
  EXPECT_EQ(certificate_simple_display_name(ok->signer), "Marrowind Inc.");
  EXPECT_EQ(ok->secondary_count, 1u);
  auto serial_bytes = signer.serial_number();
  std::vector<std::uint8_t> serial(serial_bytes.begin(), serial_bytes.end());
  EXPECT_EQ(ok->signer.serial_number(), serial);
  EXPECT_FALSE(ok->signer.issuer_der().empty());

  // Read again (decoded once, its signers found once), each signature keeps
  // its own signer, whichever is asked for first.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    auto file = File::open_for_reading(file_);
    ASSERT_THAT(file, IsOk());
    auto sig = file_code_signature(*file);
    ASSERT_THAT(sig, IsOk());
    auto secondary = verify_file_signature_at(*file, *sig, 1, true);
    ASSERT_THAT(secondary, IsOk());
    EXPECT_EQ(certificate_simple_display_name(*secondary), "Second");
    auto primary = signature_signer(*sig);
    ASSERT_THAT(primary, IsOk());
    EXPECT_EQ(primary->der(), ok->signer.der());
  }

  // A signature over the content's digest alone, without signed attributes.
  ASSERT_TRUE(signer.sign_file(file_, {.signed_attributes = false}));
  auto bare = verify();
  ASSERT_THAT(bare, IsOk());
  EXPECT_EQ(bare->signer.der(), ok->signer.der());

  auto unverified = signature_signer(signature_of(file_));
  ASSERT_THAT(unverified, IsOk());
  EXPECT_EQ(unverified->der(), ok->signer.der());

  // Without a common name the organisation names the signer; with neither, nothing.
  auto org_only = ca_.issue("", IssueOptions{.organization = "Org Only"});
  ASSERT_TRUE(org_only.sign_file(file_));
  EXPECT_EQ(certificate_simple_display_name(*signature_signer(signature_of(file_))), "Org Only");
  auto nameless = ca_.issue("");
  ASSERT_TRUE(nameless.sign_file(file_));
  EXPECT_EQ(certificate_simple_display_name(*signature_signer(signature_of(file_))), std::nullopt);
}

TEST_F(CodeSigningTest, EachFailureHasItsOwnCode) {
  TestCa stranger("Stranger Root");
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::uint32_t hresult;
  };
  const Case cases[] = {
      {"no signature", [] {}, hresult::kTrustNoSignature},
      {"altered after signing",
       [&] {
         ASSERT_TRUE(ca_.issue("Marrowind").sign_file(file_));
         std::ofstream(file_, std::ios::app) << "!";
       },
       hresult::kTrustBadDigest},
      {"altered after signing, signed without attributes",
       [&] {
         ASSERT_TRUE(ca_.issue("Marrowind").sign_file(file_, {.signed_attributes = false}));
         std::ofstream(file_, std::ios::app) << "!";
       },
       hresult::kTrustBadDigest},
      {"signer's certificate left out",
       [&] { ASSERT_TRUE(ca_.issue("Marrowind").sign_file(file_, {.signer_certificate = false})); },
       hresult::kTrustNoSignerCert},
      {"garbage signature", [&] { std::ofstream(file_ + ".sig") << "not cms"; },
       hresult::kTrustNoSignature},
      {"untrusted root", [&] { ASSERT_TRUE(stranger.issue("Marrowind").sign_file(file_)); },
       hresult::kCertUntrustedRoot},
      {"expired",
       [&] {
         ASSERT_TRUE(
             ca_.issue("Marrowind", IssueOptions{.valid_from_days = -10, .valid_to_days = -1})
                 .sign_file(file_));
       },
       hresult::kCertExpired},
      {"not for code signing",
       [&] {
         ASSERT_TRUE(
             ca_.issue("Marrowind", IssueOptions{.code_signing_usage = false}).sign_file(file_));
       },
       hresult::kCertWrongUsage},
      {"secondary signer untrusted",
       [&] {
         auto other = stranger.issue("Other");
         ASSERT_TRUE(ca_.issue("Marrowind").sign_file_with(file_, {&other}));
       },
       hresult::kCertUntrustedRoot},
      {"revoked",
       [&] {
         auto s = ca_.issue("Marrowind");
         ASSERT_TRUE(s.sign_file(file_));
         ASSERT_THAT(add_revocation_list(ca_.revocation_list_pem({&s})), IsOk());
       },
       hresult::kCryptRevoked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(file_ + ".sig");
    std::ofstream(file_, std::ios::trunc) << "program bytes";
    c.arrange();
    EXPECT_THAT(verify(), ErrorIs(WindowsError::from_hresult(c.hresult)));
  }
}

TEST_F(CodeSigningTest, CatalogSignsFilesWithoutOneOfTheirOwn) {
  // Held to the same checks: the file's bytes and the trust anchors.
  TestCa stranger("Stranger Root");
  ASSERT_THAT(add_catalog_signature(file_, ca_.issue("Google LLC").signature_of(file_)), IsOk());
  auto ok = verify();
  ASSERT_THAT(ok, IsOk());
  EXPECT_EQ(certificate_simple_display_name(ok->signer), "Google LLC");

  // The file's own signature comes first.
  ASSERT_TRUE(stranger.issue("Other").sign_file(file_));
  EXPECT_THAT(verify(), ErrorIs(WindowsError::from_hresult(hresult::kCertUntrustedRoot)));
  fs::remove(file_ + ".sig");

  std::ofstream(file_, std::ios::app) << "!";
  EXPECT_THAT(verify(), ErrorIs(WindowsError::from_hresult(hresult::kTrustBadDigest)));
  ASSERT_THAT(add_catalog_signature(file_, stranger.issue("Google LLC").signature_of(file_)),
              IsOk());
  EXPECT_THAT(verify(), ErrorIs(WindowsError::from_hresult(hresult::kCertUntrustedRoot)));

  // An entry for one path says nothing of another, and one others could
  // write is not read.
  const std::string other = (root_ / "other.bin").string();
  std::ofstream(other) << "program bytes";
  ASSERT_THAT(add_catalog_signature(file_, ca_.issue("Google LLC").signature_of(file_)), IsOk());
  EXPECT_FALSE(signature_of(other).der.has_value());
  for (const auto& entry : fs::directory_iterator(root_ / "machine" / "trust" / "catalog"))
    ::chmod(entry.path().c_str(), 0666);
  EXPECT_THAT(verify(), ErrorIs(WindowsError::from_hresult(hresult::kTrustNoSignature)));
}

TEST_F(CodeSigningTest, TheSignatureReadAtOpeningIsTheOneVerifiedOverTheWholeImage) {
  // An image of many read buffers; its signature read, then replaced.
  std::ofstream(file_, std::ios::trunc) << std::string(300 * 1024 + 7, 'p');
  ASSERT_TRUE(ca_.issue("Marrowind Inc.").sign_file(file_));
  auto file = File::open_for_reading(file_);
  ASSERT_THAT(file, IsOk());
  auto held = file_code_signature(*file);
  ASSERT_THAT(held, IsOk());
  ASSERT_TRUE(ca_.issue("Someone Else").sign_file(file_));
  auto ok = verify_file_signature(*file, *held, true);
  ASSERT_THAT(ok, IsOk());
  EXPECT_EQ(certificate_simple_display_name(ok->signer), "Marrowind Inc.");
  // A byte past the last full buffer still counts.
  std::ofstream(file_, std::ios::app) << "!";
  auto grown = File::open_for_reading(file_);
  ASSERT_THAT(grown, IsOk());
  EXPECT_THAT(verify_file_signature(*grown, *held, true),
              ErrorIs(WindowsError::from_hresult(hresult::kTrustBadDigest)));
}

// A large image is hashed while its signature is checked beside: the verdicts
// are those of a small one, the content's first.
TEST_F(CodeSigningTest, LargeImagesHaveTheVerdictsOfSmallOnes) {
  const std::string image(std::size_t{1} << 20 | 5, 'p');
  TestCa stranger("Stranger Root");
  auto signer = ca_.issue("Marrowind Inc.");
  auto second = ca_.issue("Second");
  const auto alter_first_byte = [&] {
    std::fstream f(file_, std::ios::in | std::ios::out | std::ios::binary);
    f.put('q');
  };
  const auto append = [&] { std::ofstream(file_, std::ios::app) << "!"; };
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::optional<std::uint32_t> hresult;  // none: passes
  };
  const Case cases[] = {
      {"genuine, with a secondary signature",
       [&] { ASSERT_TRUE(signer.sign_file_with(file_, {&second})); }, std::nullopt},
      {"first byte altered",
       [&] {
         ASSERT_TRUE(signer.sign_file_with(file_, {&second}));
         alter_first_byte();
       },
       hresult::kTrustBadDigest},
      {"a byte appended",
       [&] {
         ASSERT_TRUE(signer.sign_file(file_));
         append();
       },
       hresult::kTrustBadDigest},
      {"without signed attributes",
       [&] { ASSERT_TRUE(signer.sign_file(file_, {.signed_attributes = false})); }, std::nullopt},
      {"without signed attributes, altered",
       [&] {
         ASSERT_TRUE(signer.sign_file(file_, {.signed_attributes = false}));
         alter_first_byte();
       },
       hresult::kTrustBadDigest},
      {"another digest", [&] { ASSERT_TRUE(signer.sign_file(file_, {.digest = "SHA384"})); },
       std::nullopt},
      {"another digest, altered",
       [&] {
         ASSERT_TRUE(signer.sign_file(file_, {.digest = "SHA384"}));
         append();
       },
       hresult::kTrustBadDigest},
      {"untrusted root", [&] { ASSERT_TRUE(stranger.issue("Marrowind").sign_file(file_)); },
       hresult::kCertUntrustedRoot},
      {"untrusted root, altered",
       [&] {
         ASSERT_TRUE(stranger.issue("Marrowind").sign_file(file_));
         append();
       },
       hresult::kTrustBadDigest},
      {"secondary signer untrusted",
       [&] {
         auto other = stranger.issue("Other");
         ASSERT_TRUE(signer.sign_file_with(file_, {&other}));
       },
       hresult::kCertUntrustedRoot},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(file_, std::ios::trunc | std::ios::binary) << image;
    c.arrange();
    auto verified = verify();
    if (c.hresult) {
      EXPECT_THAT(verified, ErrorIs(WindowsError::from_hresult(*c.hresult)));
    } else {
      ASSERT_THAT(verified, IsOk());
      EXPECT_EQ(certificate_simple_display_name(verified->signer), "Marrowind Inc.");
    }
  }
}

// A large image is read in pieces, some by a reader beside the hashing: every
// byte counts once and in its place, however the image's end falls on the
// pieces. Bytes that differ from place to place, so that a piece read twice,
// skipped or taken out of order changes the digest.
TEST_F(CodeSigningTest, LargeImagesAreDigestedWhole) {
  auto signer = ca_.issue("Marrowind Inc.");
  for (const std::size_t size :
       {std::size_t{1} << 20 | 5, std::size_t{2} << 20, (std::size_t{3} << 20) + 65535}) {
    std::string image(size, '\0');
    std::uint32_t x = 2463534242u;
    for (char& c : image) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = static_cast<char>(x);
    }
    for (const std::size_t altered : {std::size_t{0}, size / 2, size - 1, size}) {
      SCOPED_TRACE(::testing::Message() << size << " bytes, altered at " << altered);
      std::ofstream(file_, std::ios::trunc | std::ios::binary) << image;
      ASSERT_TRUE(signer.sign_file(file_));
      if (altered < size) {
        std::fstream f(file_, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(altered));
        f.put(static_cast<char>(image[altered] ^ 1));
      }
      auto verified = verify();
      if (altered < size) {
        EXPECT_THAT(verified, ErrorIs(WindowsError::from_hresult(hresult::kTrustBadDigest)));
      } else {
        EXPECT_THAT(verified, IsOk());
      }
    }
  }
}

// A signature read again (the same bytes, decoded once) is verified in full
// every time: over the content as it is now and against today's trust.
TEST_F(CodeSigningTest, SignatureReadAgainIsVerifiedAfreshEachTime) {
  auto signer = ca_.issue("Marrowind");
  auto other = ca_.issue("Marrowind");
  ASSERT_TRUE(signer.sign_file_with(file_, {&other}));
  const std::string kept = file_ + ".kept.sig";
  fs::copy_file(file_ + ".sig", kept);
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::optional<std::uint32_t> hresult;  // none: passes
  };
  const Case cases[] = {
      {"unchanged", [] {}, std::nullopt},
      {"unchanged again", [] {}, std::nullopt},
      {"content altered", [&] { std::ofstream(file_, std::ios::app) << "!"; },
       hresult::kTrustBadDigest},
      {"restored", [] {}, std::nullopt},
      {"secondary signer revoked",
       [&] { ASSERT_THAT(add_revocation_list(ca_.revocation_list_pem({&other})), IsOk()); },
       hresult::kCryptRevoked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(file_, std::ios::trunc) << "program bytes";
    fs::copy_file(kept, file_ + ".sig", fs::copy_options::overwrite_existing);
    c.arrange();
    auto verified = verify();
    if (c.hresult) {
      EXPECT_THAT(verified, ErrorIs(WindowsError::from_hresult(*c.hresult)));
    } else {
      ASSERT_THAT(verified, IsOk());
      EXPECT_EQ(certificate_simple_display_name(verified->signer), "Marrowind");
      EXPECT_EQ(verified->secondary_count, 1u);
    }
  }
  // Verifications of one signature at the same time each hold their own.
  auto file = File::open_for_reading(file_);
  ASSERT_THAT(file, IsOk());
  const auto first = file_code_signature(*file);
  const auto second = file_code_signature(*file);
  ASSERT_THAT(first, IsOk());
  ASSERT_THAT(second, IsOk());
  EXPECT_EQ(signature_count(*first), 2u);
  EXPECT_EQ(signature_count(*second), 2u);
  EXPECT_THAT(verify_file_signature(*file, *first, true),
              ErrorIs(WindowsError::from_hresult(hresult::kCryptRevoked)));
  EXPECT_THAT(verify_file_signature(*file, *second, true),
              ErrorIs(WindowsError::from_hresult(hresult::kCryptRevoked)));
}

TEST_F(CodeSigningTest, AnchorsThatOthersCouldWriteAreIgnored) {
  ASSERT_TRUE(ca_.issue("Marrowind").sign_file(file_));
  ASSERT_THAT(verify(), IsOk());
  ::chmod((root_ / "machine" / "trust" / "roots.pem").c_str(), 0666);
  EXPECT_THAT(verify(), ErrorIs(WindowsError::from_hresult(hresult::kCertUntrustedRoot)));
}

TEST_F(CodeSigningTest, SigningProgramKeepsOneCaAcrossRuns) {
  auto run = [&](const std::string& file) {
    auto child = qv::test_child::ChildProcess::spawn(
        QV_TEST_SIGN, {(root_ / "ca").string(), "Marrowind Inc.", file});
    std::string pem;
    while (auto line = child->read_line()) pem += *line + "\n";
    EXPECT_EQ(child->wait(), 0);
    return pem;
  };
  std::string first = run(file_);
  std::string other = (root_ / "other.bin").string();
  std::ofstream(other) << "other bytes";
  EXPECT_EQ(run(other), first);
  // Trusted only once its CA is an anchor.
  EXPECT_THAT(verify(), ErrorIs(WindowsError::from_hresult(hresult::kCertUntrustedRoot)));
  ASSERT_THAT(add_trust_anchor(first), IsOk());
  auto ok = verify();
  ASSERT_THAT(ok, IsOk());
  EXPECT_EQ(certificate_simple_display_name(ok->signer), "Marrowind Inc.");
}

TEST_F(CodeSigningTest, LocalFileSystemReportsAsNtfs) {
  auto file = File::open_for_reading(file_);
  ASSERT_THAT(file, IsOk());
  EXPECT_THAT(file->volume_file_system_name(), qv::testing::IsOkAndHolds(std::string("NTFS")));
}

TEST_F(CodeSigningTest, FileOpensOnlyRegularFilesAndStampsChanges) {
  EXPECT_THAT(File::open_for_reading(root_.string()),
              ErrorIs(WindowsError::from_win32(win32::kAccessDenied)));
  EXPECT_THAT(File::open_for_reading((root_ / "absent").string()),
              ErrorIs(WindowsError::from_win32(win32::kFileNotFound)));
  auto file = File::open_for_reading(file_);
  ASSERT_THAT(file, IsOk());
  auto before = file->stamp();
  ASSERT_THAT(before, IsOk());
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(before->identity, (FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                                            static_cast<std::uint64_t>(st.st_ino)}));
  EXPECT_EQ(before->size, 13u);
  EXPECT_THAT(file_stamp(file_), IsOkAndHolds(*before));
  std::ofstream(file_, std::ios::app) << "!";
  auto after = file->stamp();
  ASSERT_THAT(after, IsOk());
  EXPECT_EQ(after->identity, before->identity);
  EXPECT_NE(*after, *before);
  EXPECT_THAT(file_stamp(file_), IsOkAndHolds(*after));
  // The stamp by path refuses what opening refuses.
  EXPECT_THAT(file_stamp(root_.string()), ErrorIs(WindowsError::from_win32(win32::kAccessDenied)));
  EXPECT_THAT(file_stamp((root_ / "absent").string()),
              ErrorIs(WindowsError::from_win32(win32::kFileNotFound)));
}

}  // namespace
}  // namespace qv::platform
