// File: qv/install/discovery.h
//
// Where and how the desktop application is installed: the per-user EXE
// installation under the local application-data folder, the per-machine MSI
// installation under Program Files (both in "Quorvane/app/8"), and MSIX
// packages. Every call reads the machine afresh; nothing here writes.
//
//   auto locations = qv::install::app_install_locations();
//   if (locations && !locations->empty()) compare_with(locations->front().location);
//
//   auto kind = qv::install::installer_kind();   // kind of the running program
//   if (!kind) log(qv::install::debug_text(kind.error()));  // "UnknownInstallerType"
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qv/install/error.h"
#include "qv/install/packages.h"
#include "qv/install/version.h"
#include "qv/result.h"
#include "qv/platform/code_signing.h"

namespace qv::install {

// Ordered by code: listings put the highest first.
enum class InstallKind : std::uint8_t { kExe = 4, kMsi = 8, kMsix = 16 };

inline constexpr std::string_view kAppExecutableName = "Quorvane.exe";
// Component of the MSI package: a product for it means an MSI installation.
inline constexpr std::string_view kMsiComponentCode = "{6E1A3C52-8B7D-4F19-A2C4-93D5E7F08B61}";
// Component whose product marks the previous generation's MSI installation.
inline constexpr std::string_view kLegacyMsiComponentCode =
    "{2F8B4D17-C39A-4E65-B0D2-7A1C5E9F3468}";

struct AppInstallLocation {
  std::filesystem::path location;          // the installation's folder
  std::optional<PackageIdentity> package;  // packages only
  SemVer version;
  bool managed = false;
  InstallKind kind = InstallKind::kExe;
};

// One kind of installation, with the candidate folders it was created with.
class Installation {
 public:
  virtual ~Installation() = default;
  virtual std::optional<std::filesystem::path> install_location() const = 0;
  virtual InstallKind kind() const = 0;
  virtual bool is_installed() const = 0;
  // The installation's executable once its signature is accepted; `known`,
  // a verdict reached moments ago, spares the check when it is that file.
  Result<std::filesystem::path, InstallError> verified_executable(
      const platform::MakerSignedFile* known = nullptr) const;
  virtual bool has_legacy_installation() const = 0;
  std::span<const std::filesystem::path> candidate_locations() const { return candidates_; }
  virtual bool is_managed() const = 0;
  Result<SemVer, InstallError> installed_version(
      const platform::MakerSignedFile* known = nullptr) const;
  Result<bool, InstallError> is_older_than(const AppInstallLocation& other) const;
  virtual Result<PackageOrigin, InstallError> package_origin() const;

  explicit Installation(std::vector<std::filesystem::path> candidates)
      : candidates_(std::move(candidates)) {}

 protected:
  std::vector<std::filesystem::path> candidates_;
};

// The candidate folders of each kind (0 or 1 for EXE and MSI).
std::vector<std::filesystem::path> exe_install_candidates();
std::vector<std::filesystem::path> msi_install_candidates();

std::unique_ptr<Installation> make_exe_installation(std::vector<std::filesystem::path> candidates);
std::unique_ptr<Installation> make_msi_installation(std::vector<std::filesystem::path> candidates);
std::unique_ptr<Installation> make_msix_installation(std::vector<std::filesystem::path> candidates);

// The installation whose candidate folder holds the running executable
// (MSIX, then MSI, then EXE); none when it runs from anywhere else.
std::unique_ptr<Installation> running_installation();
// UnknownInstallerType when `running_installation` has none.
Result<InstallKind, InstallError> installer_kind();

// Every installation of the machine, MSIX packages first, then MSI, then EXE.
// `known` is a verdict on the application's executable that the caller has
// just reached (the pipe server check): an installation whose executable is
// that same, unchanged file takes it instead of verifying the file again.
Result<std::vector<AppInstallLocation>, InstallError> app_install_locations(
    const platform::MakerSignedFile* known = nullptr);

// `folder`/Quorvane.exe once its signature and signer name are accepted, or
// once it is found to be the unchanged file of the verdict `known`.
Result<std::filesystem::path, InstallError> verified_app_executable(
    const std::filesystem::path& folder, const platform::MakerSignedFile* known = nullptr);

// A copy of the first candidate that exists (file or folder).
std::optional<std::filesystem::path> first_existing_location(
    std::span<const std::filesystem::path> candidates);

// The product code of the installed product owning a component, if any.
std::optional<std::string> msi_product_for_component(std::string_view component_code);

// The executable's product version as four dotted numbers.
Result<std::string, InstallError> product_version_text(const std::filesystem::path& executable);

// Whether `running_folder` names `candidate`: same length, ASCII case folded.
bool is_same_install_folder(const std::filesystem::path& running_folder,
                            const std::filesystem::path& candidate);

}  // namespace qv::install
