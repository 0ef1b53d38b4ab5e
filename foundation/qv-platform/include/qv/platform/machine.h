// File: qv/platform/machine.h
//
// Installer and system data of the machine, as the Windows package manager,
// the installer and the system information calls answer: package volumes
// and installed packages, MSI component registrations, the edition and
// domain membership, and the error-reporting exclusions.
//
//   auto volumes = qv::platform::package_volumes();
//   auto edition = qv::platform::windows_edition();   // WindowsEdition::kProfessional
//   qv::platform::debug_text(*edition);               // "Professional", or "Other(7)"
//   if (auto sid = qv::platform::primary_domain_sid(); sid && *sid) ...
//
// The POSIX back end answers from files of its state directory that tests
// fill (qv/platform/emulation.h). A system without the runtime's package
// manager (wine) has no package volume: package_volumes fails with the
// activation's REGDB_E_CLASSNOTREG. The installed packages themselves are
// in qv/platform/packages.h.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qv/platform/security.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform {

// A package volume as the package manager yields it. A volume whose state
// or store path could not be read carries the failure of that read and
// nothing after it.
struct PackageVolume {
  std::string package_store_path;
  bool offline = false;
  std::optional<WindowsError> offline_error;
  std::optional<WindowsError> store_path_error;
  friend bool operator==(const PackageVolume&, const PackageVolume&) = default;
};

// What the emulated machine holds of an installed package (emulation.h).
struct InstalledPackage {
  std::string full_name;
  std::string name;
  std::string publisher;
  std::string publisher_id;
  std::string resource_id;
  std::array<std::uint16_t, 4> version{};
  std::uint32_t origin = 0;  // the staged package origin value
  std::string installed_path;
  friend bool operator==(const InstalledPackage&, const InstalledPackage&) = default;
};

// In the order the package manager yields them.
Result<std::vector<PackageVolume>, WindowsError> package_volumes();

// The product that installed a component; Win32 1607 for an unknown component.
Result<std::string, WindowsError> msi_get_product_code(std::string_view component_code);

// The running edition, from its product type (kOther keeps the type).
// Fails as reading the major version number from the registry does.
struct WindowsEdition {
  enum class Kind {
    kHome,
    kProfessional,
    kEducation,
    kBusiness,
    kEnterprise,
    kWorkstation,
    kOther
  };
  Kind kind = Kind::kOther;
  std::uint32_t product_type = 0;  // the product type, meaningful for kOther
  friend bool operator==(const WindowsEdition&, const WindowsEdition&) = default;
};
std::string debug_text(const WindowsEdition& edition);
Result<WindowsEdition, WindowsError> windows_edition();

// The DNS domain the machine belongs to; empty when it belongs to none.
Result<std::string, WindowsError> dns_domain_name();

// The SID of the machine's primary domain, as the local security policy
// names it; nullopt when it has none (a workgroup). Win32 1337 when the
// policy holds no valid SID.
Result<std::optional<Sid>, WindowsError> primary_domain_sid();

// WerAddExcludedApplication: leaves the executable at `path` out of error
// reporting, for this user or for all users; the call's HRESULT.
std::uint32_t add_error_report_exclusion(std::string_view path, bool all_users);

// One short operation's view of the machine's state: while one lives on a
// thread, that thread's reads of installer and system data and of the
// registry find each state file of the POSIX back end as they first read it
// under the snapshot, without looking at the file again; the thread's own
// writes are seen at once, other processes' once it ends, as if they
// had come after the operation. For one check or one step, never across a
// wait for another party. Snapshots nest: the outermost one ends it. The Win32
// back end asks the system each time, as it always does.
//
//   {
//     const qv::platform::MachineSnapshot snapshot;
//     auto found = qv::platform::first_package_by_name_and_publisher(name, publisher);  // reads
//     auto volumes = qv::platform::package_volumes();  // the same file: no second look
//   }
class MachineSnapshot {
 public:
  MachineSnapshot();
  ~MachineSnapshot();
  MachineSnapshot(const MachineSnapshot&) = delete;
  MachineSnapshot& operator=(const MachineSnapshot&) = delete;
};

}  // namespace qv::platform
