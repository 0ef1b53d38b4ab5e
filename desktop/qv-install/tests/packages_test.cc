/*
 * Asks the package queries about simulated machines and checks their answers together with the
 * lines they log. The queries take no machine as an argument, so a test builds its InstallMachine,
 * adds a package where it needs one, and keeps the machine in scope while it asks. Log lines are
 * compared as complete lists, so the place where a LogCapture starts matters. The last two tests
 * need no machine: they read publisher records from JSON, join them into subject strings and pin
 * the table of maker identities.
 */
#include "qv/install/packages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "qv/install_fixture/install_fixture.h"
#include "qv/testing/matchers.h"

namespace qv::install {
namespace {

using platform::RegistryHive;
using platform::RegistryValue;
using ::qv::testing::IsOkAndHolds;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kPolicy = R"(Software\Policies\Marrowind Inc.\Quorvane)";

// Having no package is a plain answer for the location query, which succeeds with nullopt, but an
// error for the origin query. The HRESULT 0x80073D54 wraps Win32 code 0x3D54, decimal 15700, the
// number the log lines print.
TEST(Packages, UnpackagedProgram) {
  qv::install_fixture::InstallMachine machine;
  qv::install_fixture::LogCapture log;
  EXPECT_THAT(current_package_location(), IsOkAndHolds(std::nullopt));
  auto code = package_origin_code();
  ASSERT_FALSE(code.has_value());
  EXPECT_EQ(code.error(), InstallErrorKind::kWin32);
  EXPECT_EQ(code.error().windows_error()->hresult(), 0x80073D54u);
  // Must come before the two yes/no queries below: it shows that the location and origin queries
  // do not log, so both lines captured later come from the yes/no queries.
  EXPECT_THAT(log.lines(), IsEmpty());
  EXPECT_FALSE(is_running_package_managed());
  EXPECT_FALSE(is_app_installer_package());
  EXPECT_THAT(log.lines(),
              ElementsAre("ERROR Error Win32(0x00003D54)", "ERROR Win32(Error Win32(0x00003D54))"));
  EXPECT_THAT(msix_install_candidates(), IsEmpty());
}

// The origin picks the code, and only origin 5 needs more: provisioning or policy X makes it PM,
// otherwise it is PU. Policy S speaks for Store packages, so it makes origin 3 managed but leaves
// origin 5 at PU and unmanaged.
TEST(Packages, OriginCodesAndManagedState) {
  enum class Provisioned { kNo, kX64, kArm64, kNeutral, kEmptyPath, kUnreadable };
  struct Case {
    const char* name;
    std::uint32_t origin;
    Provisioned provisioned;
    const char* machine_policy;  // ManagedInstall below the machine policy key
    const char* code;            // nullptr: origin unreadable
    bool managed;
    const char* warning;  // the one expected warning
  };
  const Case cases[] = {
      {"unknown", 0, Provisioned::kNo, nullptr, "UNK", false, nullptr},
      {"unsigned", 1, Provisioned::kNo, nullptr, "DEV", false, nullptr},
      {"inbox", 2, Provisioned::kNo, nullptr, "OS", true, nullptr},
      {"store", 3, Provisioned::kNo, nullptr, "STORE", false, nullptr},
      {"store, policy s", 3, Provisioned::kNo, "s", "STORE", true, nullptr},
      {"store ignores provisioning", 3, Provisioned::kX64, nullptr, "STORE", false, nullptr},
      {"developer unsigned", 4, Provisioned::kNo, nullptr, "DEV", false, nullptr},
      {"developer signed, per user", 5, Provisioned::kNo, nullptr, "PU", false, nullptr},
      {"developer signed, provisioned", 5, Provisioned::kX64, nullptr, "PM", true, nullptr},
      {"provisioned for arm64", 5, Provisioned::kArm64, nullptr, "PM", true, nullptr},
      {"provisioned as neutral", 5, Provisioned::kNeutral, nullptr, "PM", true, nullptr},
      {"empty Path still provisions", 5, Provisioned::kEmptyPath, nullptr, "PM", true, nullptr},
      {"developer signed, policy X", 5, Provisioned::kNo, "X", "PM", true, nullptr},
      {"developer signed, policy S", 5, Provisioned::kNo, "S", "PU", false, nullptr},
      {"unreadable provisioning, policy decides", 5, Provisioned::kUnreadable, "x", "PM", true,
       "WARN Failed to check MSIX deployment status: Win32(Error Win32(0x000000DE))"},
      {"line of business", 6, Provisioned::kNo, nullptr, "LOB", true, nullptr},
      {"origin out of range", 7, Provisioned::kNo, nullptr, nullptr, false,
       "WARN Failed to check MSIX origin status: Error Win32(0x00000490)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qv::install_fixture::InstallMachine machine;
    // The cast carries the raw number through, so 7 reaches both queries: the code query returns
    // an error, the managed query logs 0x490 and answers false.
    auto p = machine.install_running_package(static_cast<PackageOrigin>(c.origin));
    switch (c.provisioned) {
      case Provisioned::kNo:
        break;
      case Provisioned::kX64:
        machine.provision(p, "x64", RegistryValue::sz("C:\\p"));
        break;
      case Provisioned::kArm64:
        machine.provision(p, "arm64", RegistryValue::sz("C:\\p"));
        break;
      case Provisioned::kNeutral:
        machine.provision(p, "neutral", RegistryValue::sz("C:\\p"));
        break;
      case Provisioned::kEmptyPath:
        machine.provision(p, "x64", RegistryValue::sz(""));
        break;
      case Provisioned::kUnreadable:
        // A number where the other cases store text makes the provisioning read fail with 0xDE
        // instead of finding nothing. The policy is still asked afterwards, so x gives PM.
        machine.provision(p, "x64", RegistryValue::dword(1));
        break;
    }
    if (c.machine_policy)
      machine.set_sz(RegistryHive::kLocalMachine, kPolicy, "ManagedInstall", c.machine_policy);

    auto code = package_origin_code();
    if (c.code) {
      EXPECT_THAT(code, IsOkAndHolds(std::string(c.code)));
    } else {
      ASSERT_FALSE(code.has_value());
      EXPECT_EQ(code.error(), InstallErrorKind::kWin32);
    }
    // Capture starts after the code query, so the expected line is that of the managed query
    // alone.
    qv::install_fixture::LogCapture log;
    EXPECT_EQ(is_running_package_managed(), c.managed);
    if (c.warning) {
      EXPECT_THAT(log.lines(), ElementsAre(std::string(c.warning)));
    } else {
      EXPECT_THAT(log.lines(), IsEmpty());
    }
  }
}

// An empty and a named resource id must both lead the lookup to the key that provision wrote.
TEST(Packages, EmptyResourceIdIsWrittenAsTilde) {
  qv::install_fixture::InstallMachine machine;
  auto p = machine.install_running_package(PackageOrigin::kDeveloperSigned, "");
  machine.provision(p, "x64", RegistryValue::sz("C:\\p"));  // key with "~" as fourth part
  auto package = platform::current_process_package();
  ASSERT_TRUE(package.has_value());
  EXPECT_THAT(is_provisioned_for_all_users(*package), IsOkAndHolds(true));

  qv::install_fixture::InstallMachine other;
  auto q = other.install_running_package(PackageOrigin::kDeveloperSigned, "split");
  other.provision(q, "x64", RegistryValue::sz("C:\\p"));
  package = platform::current_process_package();
  ASSERT_TRUE(package.has_value());
  EXPECT_THAT(is_provisioned_for_all_users(*package), IsOkAndHolds(true));
}

// The running package is the single candidate, and its Store origin does not exclude it.
TEST(Packages, RunningPackageFolderIsTheCandidate) {
  qv::install_fixture::InstallMachine machine;
  auto p = machine.install_running_package(PackageOrigin::kStore);
  EXPECT_THAT(current_package_location(),
              IsOkAndHolds(std::optional<std::filesystem::path>(p.installed_path)));
  EXPECT_THAT(msix_install_candidates(), ElementsAre(std::filesystem::path(p.installed_path)));
}

// A record is an object or an array of five positions. In an object CN is required, a null O
// counts as absent and an unknown key is skipped; an array needs all five entries, with null for
// the unused ones. Error columns count from 1 and mark where the problem shows: the missing CN at
// the closing brace, column 11, the duplicate at the end of the second key, column 17.
TEST(Packages, PublisherRecordsFromJson) {
  struct Case {
    std::string_view text;
    std::string_view subject;  // empty: an error with `message`
    std::string_view message;
  };
  constexpr Case kCases[] = {
      {R"({"CN":"CN=M","C":"C=CA"})", "CN=M, C=CA", ""},
      {R"({"CN":"CN=M","O":null,"L":"L=K","Extra":1})", "CN=M, L=K", ""},
      {R"(["CN=M","O=M",null,null,"C=CA"])", "CN=M, O=M, C=CA", ""},
      {" {\n\t\"CN\": \"CN=M\"\n} ", "CN=M", ""},
      {R"({"O":"O=M"})", "", "missing field `CN` at line 1 column 11"},
      {R"({"CN":"CN=M","CN":"CN=N"})", "", "duplicate field `CN` at line 1 column 17"},
      {R"(["CN=M","O=M"])", "",
       "invalid length 2, expected struct Publisher with 5 elements at line 1 column 14"},
      {R"("CN=M")", "",
       R"(invalid type: string "CN=M", expected struct Publisher at line 1 column 6)"},
      {R"({"CN":"CN=M"} x)", "", "trailing characters at line 1 column 15"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    auto p = read_publisher(c.text);
    if (!c.subject.empty()) {
      ASSERT_TRUE(p.has_value()) << p.error().to_string();
      EXPECT_EQ(publisher_subject(*p), c.subject);
    } else {
      ASSERT_FALSE(p.has_value());
      EXPECT_EQ(p.error().to_string(), c.message);
    }
  }
}

TEST(Packages, PublisherSubjectsAndMakerIdentities) {
  EXPECT_EQ(publisher_subject({"CN=Maker", std::nullopt, std::nullopt, std::nullopt, "C=CA"}),
            "CN=Maker, C=CA");
  EXPECT_EQ(publisher_subject({"CN=M", "O=M", "L=K", "S=O", "C=CA"}), "CN=M, O=M, L=K, S=O, C=CA");
  // The first and third entries share a name, so a name alone does not pick an entry.
  const auto& ids = maker_package_identities();
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0].name.size(), 19u);
  EXPECT_EQ(ids[1].name.size(), 22u);
  EXPECT_EQ(ids[2].name, ids[0].name);
  EXPECT_EQ(ids[2].publisher.size(), 42u);
  EXPECT_EQ(ids[1].publisher.size(), 3u + 36u);
  // Equal addresses show that calls share one table, so a held reference is not to a per-call
  // copy.
  EXPECT_EQ(&ids, &maker_package_identities());
}

}  // namespace
}  // namespace qv::install
