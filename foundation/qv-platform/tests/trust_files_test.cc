#include "trust_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::platform {
namespace {

constexpr std::string_view kAdministrators = "S-1-5-32-544";
constexpr std::string_view kUsers = "S-1-5-32-545";
constexpr std::string_view kCreatorOwner = "S-1-3-0";
constexpr std::string_view kSomeUser = "S-1-5-21-1-2-3-1001";

Ace ace(std::uint8_t type, std::uint8_t flags, std::uint32_t mask, std::string_view sid) {
  return Ace{type, flags, mask, Sid::parse(sid)->bytes()};
}

// The DACL an installer gives the trust folders: full control for the
// administrators, reading and listing for users, nothing inherited.
std::vector<Ace> installed() {
  return {ace(ace_type::kAccessAllowed, 0, 0x001F01FF, kLocalSystemSid),
          ace(ace_type::kAccessAllowed, 0, 0x001F01FF, kAdministrators),
          ace(ace_type::kAccessAllowed, 0, 0x001200A9, kUsers)};
}

TEST(TrustFiles, OnlyAdministratorsMayChange) {
  constexpr std::uint8_t kInheritOnly = 0x08 | 0x01 | 0x02;
  struct Case {
    const char* what;
    std::optional<std::string_view> owner;
    bool null_dacl;
    std::vector<Ace> extra;
    bool administered;
  };
  const Case kCases[] = {
      {"as installed", kAdministrators, false, {}, true},
      {"owned by the system", kLocalSystemSid, false, {}, true},
      {"owned by the installer account", kTrustedInstallerSid, false, {}, true},
      {"owned by a user", kSomeUser, false, {}, false},
      {"no owner", std::nullopt, false, {}, false},
      {"null DACL", kAdministrators, true, {}, false},
      // ProgramData's own grant, inherited by a folder without a protected DACL.
      {"users may add files",
       kAdministrators,
       false,
       {ace(ace_type::kAccessAllowed, 0x10, 0x00000006, kUsers)},
       false},
      {"a user may rewrite the DACL",
       kAdministrators,
       false,
       {ace(ace_type::kAccessAllowed, 0, 0x00040000, kSomeUser)},
       false},
      {"a user may delete it",
       kAdministrators,
       false,
       {ace(ace_type::kAccessAllowed, 0, 0x00010000, kSomeUser)},
       false},
      {"generic write",
       kAdministrators,
       false,
       {ace(ace_type::kAccessAllowed, 0, 0x40000000, kUsers)},
       false},
      {"an object entry for users",
       kAdministrators,
       false,
       {Ace{ace_type::kAccessAllowedObject, 0, 0x2, {}}},
       false},
      {"a denial for users",
       kAdministrators,
       false,
       {ace(ace_type::kAccessDenied, 0, 0x001F01FF, kUsers)},
       true},
      {"creator owner, for children only",
       kAdministrators,
       false,
       {ace(ace_type::kAccessAllowed, kInheritOnly, 0x10000000, kCreatorOwner)},
       true},
      {"creator owner, on the folder itself",
       kAdministrators,
       false,
       {ace(ace_type::kAccessAllowed, 0x03, 0x10000000, kCreatorOwner)},
       false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    SecurityDescriptor sd;
    if (c.owner) sd.owner = Sid::parse(*c.owner);
    if (!c.null_dacl) {
      Acl dacl;
      dacl.aces = installed();
      dacl.aces.insert(dacl.aces.end(), c.extra.begin(), c.extra.end());
      sd.dacl = dacl;
    }
    EXPECT_EQ(internal::only_administrators_change(sd), c.administered);
  }
}

TEST(TrustFiles, PlainNamesOnly) {
  for (std::string_view ok : {"roots.pem", "enclave-release-root-test.pem", "a_b", "X9"}) {
    EXPECT_TRUE(internal::plain_trust_file_name(ok)) << ok;
  }
  for (std::string_view bad : {"", ".", "..", ".hidden", "..\\roots.pem", "../roots.pem", "a/b",
                               "a\\b", "C:roots.pem", "roots.pem:stream", "a b"}) {
    EXPECT_FALSE(internal::plain_trust_file_name(bad)) << bad;
  }
}

}  // namespace
}  // namespace qv::platform
