/*
 * Writes registry values into a simulated machine and checks what the policy functions make of
 * them and what they log. The low-level readers have three outcomes: a value, nullopt for an
 * absent one, or an error for one that cannot be read. The policy functions return a plain bool,
 * so an unreadable value becomes a log line plus a default: not managed for installs and updates,
 * enabled for root certificate updates. Table tests build a new machine for each case, so no value
 * leaks into the next one.
 */
#include "qv/install/policy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "qv/install_fixture/install_fixture.h"
#include "qv/testing/matchers.h"

namespace qv::install {
namespace {

using platform::RegistryHive;
using platform::RegistryValue;
using ::qv::testing::IsOkAndHolds;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Optional;

constexpr const char* kPolicy = R"(Software\Policies\Marrowind Inc.\Quorvane)";
constexpr const char* kMaker = R"(Software\Marrowind Inc.\Quorvane)";
constexpr const char* kAuthRoot = R"(Software\Policies\Microsoft\SystemCertificates\AuthRoot)";
constexpr auto kHkcu = RegistryHive::kCurrentUser;
constexpr auto kHklm = RegistryHive::kLocalMachine;

struct Entry {
  RegistryHive hive;
  const char* path;
  const char* name;
  RegistryValue value;
};

void put(qv::install_fixture::InstallMachine& m, const std::vector<Entry>& entries) {
  for (const auto& e : entries) m.set_value(e.hive, e.path, e.name, e.value);
}

RegistryValue sz(const char* s) { return RegistryValue::sz(s); }

// The read errors as logged: a value of another type, and a value too short
// or too long for a number.
constexpr const char* kWrongType =
    R"x(Os { code: 222, kind: Uncategorized, message: "Win32(0x000000DE)" })x";
// Both texts carry their code twice, in decimal and in hex: 222 is 0xDE and 13 is 0x0D. Whole
// lines are compared, so a change of this format breaks the cases that expect an error.
constexpr const char* kInvalidData =
    R"x(Os { code: 13, kind: InvalidData, message: "Win32(0x0000000D)" })x";

// The search goes from the policy key to the maker key and ends at the first that holds
// ManagedInstall, whether or not its text matches. With X in the policy key and S in the maker
// key, a query for code 2 sees X and answers false. An unreadable value ends the search too, so
// the 1 behind a stored number does not count. The per-user policy counts for the Store query but
// not for the MSI one.
TEST(Policy, ManagedInstallFirstKeyHoldingTheValueDecides) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    const char* kind;
    // The code asked for, which the stored text must map to: 1 gives 1, S gives 2, X gives 3.
    int code;
    bool managed;
    bool warned;
  };
  const std::vector<Case> cases = {
      {"per-user 1 is not read for MSI",
       {{kHkcu, kPolicy, "ManagedInstall", sz("1")}},
       "MSI",
       1,
       false,
       false},
      {"per-user S manages a Store package",
       {{kHkcu, kPolicy, "ManagedInstall", sz("S")}},
       "MSIX",
       2,
       true,
       false},
      {"machine policy 1 manages MSI",
       {{kHklm, kPolicy, "ManagedInstall", sz("1")}},
       "MSI",
       1,
       true,
       false},
      {"maker key is the last place",
       {{kHklm, kMaker, "ManagedInstall", sz("x")}},
       "MSIX",
       3,
       true,
       false},
      {"lower-case s", {{kHklm, kPolicy, "ManagedInstall", sz("s")}}, "MSIX", 2, true, false},
      {"policy X shadows maker S",
       {{kHklm, kPolicy, "ManagedInstall", sz("X")}, {kHklm, kMaker, "ManagedInstall", sz("S")}},
       "MSIX",
       2,
       false,
       false},
      {"texts 11, Yes and empty give no code",
       {{kHklm, kPolicy, "ManagedInstall", sz("11")}},
       "MSI",
       1,
       false,
       false},
      {"empty text", {{kHklm, kPolicy, "ManagedInstall", sz("")}}, "MSIX", 2, false, false},
      {"multi-string S",
       {{kHklm, kPolicy, "ManagedInstall", RegistryValue::multi_sz({"S"})}},
       "MSIX",
       2,
       true,
       false},
      {"number stored: warning, later keys unread",
       {{kHklm, kPolicy, "ManagedInstall", RegistryValue::dword(1)},
        {kHklm, kMaker, "ManagedInstall", sz("1")}},
       "MSI",
       1,
       false,
       true},
      {"value absent everywhere", {{kHklm, kMaker, "Other", sz("1")}}, "MSI", 1, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qv::install_fixture::InstallMachine machine;
    put(machine, c.entries);
    qv::install_fixture::LogCapture log;
    EXPECT_EQ(managed_install_policy(c.kind, c.code), c.managed);
    if (c.warned) {
      EXPECT_THAT(log.lines(), ElementsAre(std::string("WARN Failed to check ") + c.kind +
                                           " deployment status: " + kWrongType));
    } else {
      EXPECT_THAT(log.lines(), IsEmpty());
    }
  }
}

// The user's autoUpdate is preferred to the machine's, and its number decides for a managed MSI
// install: 0 means managed, 1 means not. Without a managed install ManagedUpdate decides, and only
// the exact text 1 counts. The truncated case has no managed install and still logs an error, so
// autoUpdate is read even then.
TEST(Policy, MsiUpdateManaged) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    bool managed;
    const char* error;  // the read error logged, if any
  };
  // Makes the MSI install count as managed, which autoUpdate needs before its number decides.
  const Entry msi_managed{kHklm, kPolicy, "ManagedInstall", sz("1")};
  const std::vector<Case> cases = {
      {"autoUpdate 0 with managed install",
       {{kHkcu, kPolicy, "updates.autoUpdate", RegistryValue::dword(0)}, msi_managed},
       true,
       nullptr},
      {"autoUpdate 1 wins over ManagedUpdate",
       {{kHkcu, kPolicy, "updates.autoUpdate", RegistryValue::dword(1)},
        msi_managed,
        {kHklm, kMaker, "ManagedUpdate", sz("1")}},
       false,
       nullptr},
      {"machine autoUpdate when the user has none",
       {{kHklm, kPolicy, "updates.autoUpdate", RegistryValue::dword_big_endian(0)}, msi_managed},
       true,
       nullptr},
      {"user autoUpdate shadows the machine's",
       {{kHkcu, kPolicy, "updates.autoUpdate", RegistryValue::dword(1)},
        {kHklm, kPolicy, "updates.autoUpdate", RegistryValue::dword(0)},
        msi_managed},
       false,
       nullptr},
      {"autoUpdate without managed install: ManagedUpdate decides",
       {{kHkcu, kPolicy, "updates.autoUpdate", RegistryValue::dword(0)},
        {kHklm, kMaker, "ManagedUpdate", sz("1")}},
       true,
       nullptr},
      {"ManagedUpdate true is not 1",
       {{kHklm, kMaker, "ManagedUpdate", sz("true")}},
       false,
       nullptr},
      {"ManagedUpdate with a blank", {{kHklm, kMaker, "ManagedUpdate", sz(" 1")}}, false, nullptr},
      {"nothing set", {}, false, nullptr},
      {"autoUpdate as text",
       {{kHkcu, kPolicy, "updates.autoUpdate", sz("0")}, msi_managed},
       false,
       kWrongType},
      {"autoUpdate truncated",
       {{kHklm, kPolicy, "updates.autoUpdate", RegistryValue::binary({0, 0, 0}, 4)}},
       false,
       kInvalidData},
      {"ManagedUpdate as number",
       {{kHklm, kMaker, "ManagedUpdate", RegistryValue::dword(1)}},
       false,
       kWrongType},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qv::install_fixture::InstallMachine machine;
    put(machine, c.entries);
    qv::install_fixture::LogCapture log;
    EXPECT_EQ(msi_update_managed(), c.managed);
    if (c.error) {
      EXPECT_THAT(log.lines(), ElementsAre(std::string("WARN Failed to check MSI update management "
                                                       "status: ") +
                                           c.error));
    } else {
      EXPECT_THAT(log.lines(), IsEmpty());
    }
  }
}

// The stored value disables, so the answer is inverted: 1 gives false, while 0 and an absent value
// give true. A read error also gives true and is logged as ERROR, where the other policies log
// WARN.
TEST(Policy, RootAutoUpdate) {
  struct Case {
    const char* name;
    std::optional<RegistryValue> value;
    bool enabled;
    const char* error;  // the read error logged, if any
  };
  // The number after the bytes is the registry type: 4 is a DWORD, 5 a big-endian one. Eight bytes
  // under type 4 have the right type but the wrong length, hence code 13 and not 222.
  const std::vector<Case> cases = {
      {"absent", std::nullopt, true, nullptr},
      {"zero", RegistryValue::dword(0), true, nullptr},
      {"one", RegistryValue::dword(1), false, nullptr},
      {"big-endian one", RegistryValue::binary({0, 0, 0, 1}, 5), false, nullptr},
      {"text", sz("1"), true, kWrongType},
      {"eight bytes", RegistryValue::binary({1, 0, 0, 0, 0, 0, 0, 0}, 4), true, kInvalidData},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qv::install_fixture::InstallMachine machine;
    if (c.value) machine.set_value(kHklm, kAuthRoot, "DisableRootAutoUpdate", *c.value);
    qv::install_fixture::LogCapture log;
    EXPECT_EQ(root_auto_update_enabled(), c.enabled);
    if (c.error) {
      EXPECT_THAT(log.lines(), ElementsAre(std::string("ERROR ") + c.error));
    } else {
      EXPECT_THAT(log.lines(), IsEmpty());
    }
  }
}

// A missing value and a missing key both read as nullopt; an error is kept for data that is there
// but does not fit.
TEST(Policy, ReadersTellAbsentFromUnreadable) {
  qv::install_fixture::InstallMachine machine;
  const std::string large(60000, 'q');
  machine.set_sz(kHkcu, kMaker, "Large", large);
  // Three bytes of type 1, a text: the UTF-16 unit for 1 and half of another. The stray byte is
  // dropped and the text reads as 1.
  machine.set_value(kHkcu, kMaker, "Odd", RegistryValue::binary({'1', 0, 0}, 1));
  machine.set_value(kHkcu, kMaker, "Qword", RegistryValue::qword(1));
  EXPECT_THAT(read_registry_string(kHkcu, kMaker, "Large"), IsOkAndHolds(Optional(large)));
  EXPECT_THAT(read_registry_string(kHkcu, kMaker, "Odd"), IsOkAndHolds(Optional(std::string("1"))));
  EXPECT_THAT(read_registry_string(kHkcu, kMaker, "Missing"), IsOkAndHolds(std::nullopt));
  EXPECT_THAT(read_registry_string(kHkcu, R"(Software\Absent)", "x"), IsOkAndHolds(std::nullopt));
  // Neither the 64-bit number nor the text further down is converted, even though this one holds a
  // small value; both fail with the wrong-type code.
  auto qword = read_registry_dword(kHkcu, kMaker, "Qword");
  ASSERT_FALSE(qword.has_value());
  EXPECT_EQ(qword.error().os_code(), 222);
  auto text = read_registry_dword(kHkcu, kMaker, "Large");
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error().os_code(), 222);
  EXPECT_THAT(registry_key_exists(kHkcu, kMaker), IsOkAndHolds(true));
  EXPECT_THAT(registry_key_exists(kHklm, kMaker), IsOkAndHolds(false));
}

// Starts from a value that would make the MSI install managed, so the false below comes from the
// failed read.
TEST(Policy, UnreadableStoreIsAnErrorNotACrash) {
  qv::install_fixture::InstallMachine machine;
  machine.set_sz(kHklm, kPolicy, "ManagedInstall", "1");
  // A hive file far beyond what the store reads.
  std::ofstream(machine.root() / "machine" / "registry" / "HKEY_LOCAL_MACHINE.hive", std::ios::app)
      << std::string(4 << 20, 'V');
  // The stream above is a temporary that closes at the end of its statement, so the extra 4 MiB is
  // written before this read.
  ASSERT_FALSE(read_registry_string(kHklm, kPolicy, "ManagedInstall").has_value());
  // Starts after the direct read, so the two lines belong to the two policy calls, in call order.
  qv::install_fixture::LogCapture log;
  EXPECT_FALSE(managed_install_policy("MSI", kManagedMsi));
  EXPECT_TRUE(root_auto_update_enabled());
  EXPECT_THAT(log.lines(), ElementsAre(std::string("WARN Failed to check MSI deployment status: ") +
                                           kInvalidData,
                                       std::string("ERROR ") + kInvalidData));
}

}  // namespace
}  // namespace qv::install
