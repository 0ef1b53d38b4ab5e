#include "qv/install/discovery.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "qv/install/internal/paths.h"
#include "qv/install/policy.h"
#include "qv/install/signed_file.h"
#include "qv/log/log.h"
#include "qv/log/redact.h"
#include "qv/log/windows_error.h"
#include "qv/platform/file.h"
#include "qv/platform/known_folders.h"
#include "qv/platform/machine.h"
#include "qv/platform/packages.h"
#include "qv/platform/path_text.h"
#include "qv/platform/registry.h"
#include "qv/platform/security.h"
#include "qv/platform/code_signing.h"
#include "qv/platform/process.h"
#include "qv/platform/version_info.h"
#include "qv/text.h"

namespace qv::install {
namespace {

// The folder's path; a failure is logged and reads as nothing.
std::optional<std::string> known_folder_path(platform::KnownFolderId id) {
  auto path = platform::known_folder(id);
  if (!path) {
    log::log_windows_error(log::Level::kError, path.error());
    return std::nullopt;
  }
  return std::move(*path);
}

namespace fs = std::filesystem;

constexpr std::string_view kUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvane";

constexpr std::uint32_t kEInvalidArg = 0x80070057;
constexpr std::uint32_t kInvalidVersionText = 0x80070309;

fs::path app_folder(const fs::path& base) { return base / "Quorvane" / "app" / "8"; }

bool is_regular_file_followed(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

Result<SemVer, InstallError> version_of(const fs::path& executable, bool normalize) {
  QV_ASSIGN_OR_RETURN(auto text, product_version_text(executable));
  auto parsed = normalize ? parse_package_version_text(normalize_version_text(text))
                          : parse_package_version_text(text);
  if (!parsed)
    return Err(InstallError::win32(platform::WindowsError::from_hresult(kInvalidVersionText)));
  return std::move(*parsed);
}

class ExeInstallation final : public Installation {
 public:
  using Installation::Installation;
  std::optional<fs::path> install_location() const override {
    auto key = platform::registry_key_exists(platform::RegistryHive::kCurrentUser, kUninstallKey);
    if (!key) {
      QV_LOG_ERROR("{}", log::redacted_io_error(key.error()));
      return std::nullopt;
    }
    if (!*key) return std::nullopt;
    return first_existing_location(candidates_);
  }
  InstallKind kind() const override { return InstallKind::kExe; }
  bool is_installed() const override { return install_location().has_value(); }
  bool has_legacy_installation() const override {
    auto version =
        read_registry_string(platform::RegistryHive::kCurrentUser, kUninstallKey, "Version");
    return version && *version && (*version)->starts_with('7');
  }
  bool is_managed() const override { return false; }
};

class MsiInstallation final : public Installation {
 public:
  using Installation::Installation;
  std::optional<fs::path> install_location() const override {
    if (!msi_product_for_component(kMsiComponentCode)) return std::nullopt;
    return first_existing_location(candidates_);
  }
  InstallKind kind() const override { return InstallKind::kMsi; }
  bool is_installed() const override { return install_location().has_value(); }
  bool has_legacy_installation() const override {
    return msi_product_for_component(kLegacyMsiComponentCode).has_value();
  }
  bool is_managed() const override { return managed_install_policy("MSI", kManagedMsi); }
};

class MsixInstallation final : public Installation {
 public:
  using Installation::Installation;
  std::optional<fs::path> install_location() const override {
    auto folder = current_package_location();
    if (!folder) {
      QV_LOG_ERROR("{}", platform::fmt_windows_error(folder.error()));
      return std::nullopt;
    }
    return std::move(*folder);
  }
  InstallKind kind() const override { return InstallKind::kMsix; }
  bool is_installed() const override { return install_location().has_value(); }
  bool has_legacy_installation() const override { return false; }
  bool is_managed() const override { return is_running_package_managed(); }
  Result<PackageOrigin, InstallError> package_origin() const override {
    QV_ASSIGN_OR_RETURN_MAP(auto package, platform::current_process_package(), InstallError::win32);
    QV_ASSIGN_OR_RETURN_MAP(auto origin, platform::msix_package_origin(package),
                            InstallError::win32);
    return origin;
  }
};

// The record of one of the maker's packages; packages are not signature-checked.
Result<AppInstallLocation, InstallError> package_record(const platform::Package& package) {
  AppInstallLocation record;
  record.kind = InstallKind::kMsix;
  QV_ASSIGN_OR_RETURN_MAP(record.location, platform::msix_package_installed_path(package),
                          InstallError::win32);
  QV_ASSIGN_OR_RETURN(record.version,
                      version_of(record.location / kAppExecutableName, /*normalize=*/false));
  record.managed = is_package_managed(package);
  std::vector<platform::WindowsError> unreadable;
  auto read = platform::package_name_and_publisher(package, &unreadable);
  for (const auto& e : unreadable) log::log_windows_error(log::Level::kError, e);
  QV_ASSIGN_OR_RETURN_MAP(auto identity, std::move(read), InstallError::win32);
  record.package = PackageIdentity{std::move(identity.first), std::move(identity.second)};
  return record;
}

}  // namespace

Result<fs::path, InstallError> Installation::verified_executable(
    const platform::MakerSignedFile* known) const {
  auto folder = install_location();
  if (!folder) return Err(InstallError(InstallErrorKind::kExecutableNotFound));
  return verified_app_executable(*folder, known);
}

Result<SemVer, InstallError> Installation::installed_version(
    const platform::MakerSignedFile* known) const {
  QV_ASSIGN_OR_RETURN(auto executable, verified_executable(known));
  return version_of(executable, /*normalize=*/true);
}

Result<bool, InstallError> Installation::is_older_than(const AppInstallLocation& other) const {
  QV_ASSIGN_OR_RETURN(auto mine, installed_version());
  return compare_versions(mine, other.version) < 0;
}

Result<PackageOrigin, InstallError> Installation::package_origin() const {
  return PackageOrigin::kDeveloperSigned;
}

std::vector<fs::path> exe_install_candidates() {
  auto base = known_folder_path(platform::kFolderLocalAppData);
  if (base) return {app_folder(*base)};
  QV_LOG_DEBUG("%LOCALAPPDATA% not found, profile hive might not be fully loaded");
  auto profile = platform::current_user_profile_directory();
  if (!profile) {
    QV_LOG_DEBUG("Could not get fallback path to %LOCALAPPDATA%: {}",
                 platform::fmt_windows_error(profile.error()));
    QV_LOG_DEBUG("App install path temporarily unavailable");
    return {};
  }
  return {app_folder(fs::path(*profile) / "AppData" / "Local")};
}

std::vector<fs::path> msi_install_candidates() {
  auto base = known_folder_path(platform::kFolderProgramFiles);
  if (base) return {app_folder(*base)};
  // An empty value would make the folder relative to the working directory.
  const char* env = std::getenv("ProgramW6432");
  if (env != nullptr && *env != '\0') return {app_folder(fs::path(env))};
  QV_LOG_DEBUG("App install path unavailable");
  return {};
}

std::unique_ptr<Installation> make_exe_installation(std::vector<fs::path> candidates) {
  return std::make_unique<ExeInstallation>(std::move(candidates));
}
std::unique_ptr<Installation> make_msi_installation(std::vector<fs::path> candidates) {
  return std::make_unique<MsiInstallation>(std::move(candidates));
}
std::unique_ptr<Installation> make_msix_installation(std::vector<fs::path> candidates) {
  return std::make_unique<MsixInstallation>(std::move(candidates));
}

std::optional<fs::path> first_existing_location(std::span<const fs::path> candidates) {
  for (const auto& candidate : candidates) {
    std::error_code ec;
    if (fs::exists(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> msi_product_for_component(std::string_view component_code) {
  auto code = platform::msi_get_product_code(component_code);
  if (!code || code->empty()) return std::nullopt;
  QV_LOG_DEBUG("Found product code: {}", *code);
  return std::move(*code);
}

Result<std::string, InstallError> product_version_text(const fs::path& executable) {
  if (!platform::path_is_unicode(executable))
    return Err(InstallError::win32(platform::WindowsError::from_hresult(kEInvalidArg)));
  QV_ASSIGN_OR_RETURN_MAP(
      auto text,
      platform::file_fixed_version_string(platform::path_utf8(executable),
                                          platform::VersionField::kProductVersion),
      InstallError::win32);
  return text;
}

Result<fs::path, InstallError> verified_app_executable(const fs::path& folder,
                                                       const platform::MakerSignedFile* known) {
  fs::path executable = folder / kAppExecutableName;
  if (known != nullptr) {
    // The very file of the verdict, unchanged: its signature is not read again.
    if (platform::verdict_holds_for(*known, executable.string())) return executable;
  }
  if (!is_regular_file_followed(executable))
    return Err(InstallError(InstallErrorKind::kExecutableNotFound));
  auto check = [&]() -> Status<CertificateError> {
    // Held open so the file cannot be swapped between the checks.
    QV_ASSIGN_OR_RETURN(auto locked, lock_file(executable.string()));
    QV_ASSIGN_OR_RETURN(auto verified, verify_trusted_file_certificate(std::move(locked),
                                                                       /*online=*/false));
    QV_ASSIGN_OR_RETURN_MAP(auto signer, verified.signer(), CertificateError::win_api);
    auto name = platform::certificate_simple_display_name(signer);
    if (!name || (*name != "Marrowind" && *name != "Marrowind Inc."))
      return Err(CertificateError::of(CertificateError::Kind::kInvalidPublisher));
    return {};
  };
  if (auto ok = check(); !ok) {
    QV_LOG_ERROR("{}", platform::debug_text(ok.error()));
    return Err(InstallError(InstallErrorKind::kUntrustedInstall));
  }
  return executable;
}

bool is_same_install_folder(const fs::path& running_folder, const fs::path& candidate) {
  return internal::same_path_text_ascii_ci(platform::path_utf8(running_folder),
                                           platform::path_utf8(candidate));
}

std::unique_ptr<Installation> running_installation() {
  const platform::MachineSnapshot snapshot;  // one look at each state file
  std::unique_ptr<Installation> kinds[] = {
      make_msix_installation(msix_install_candidates()),
      make_msi_installation(msi_install_candidates()),
      make_exe_installation(exe_install_candidates()),
  };
  auto image = platform::current_process_image_path();
  if (!image) return nullptr;
  fs::path folder = internal::nearest_existing_folder(fs::path(*image));
  for (auto& installation : kinds)
    for (const auto& candidate : installation->candidate_locations())
      if (is_same_install_folder(folder, candidate)) return std::move(installation);
  return nullptr;
}

Result<InstallKind, InstallError> installer_kind() {
  auto installation = running_installation();
  if (!installation) return Err(InstallError(InstallErrorKind::kUnknownInstallerType));
  return installation->kind();
}

Result<std::vector<AppInstallLocation>, InstallError> app_install_locations(
    const platform::MakerSignedFile* known) {
  const platform::MachineSnapshot snapshot;  // one look at each state file
  std::vector<AppInstallLocation> records;
  for (const auto& identity : maker_package_identities()) {
    QV_ASSIGN_OR_RETURN_MAP(
        auto package,
        platform::first_package_by_name_and_publisher(identity.name, identity.publisher),
        InstallError::win32);
    if (!package) continue;
    auto record = package_record(*package);
    if (!record) {
      QV_LOG_ERROR("Could not get install location for package: {}", debug_text(record.error()));
      continue;
    }
    records.push_back(std::move(*record));
  }
  std::unique_ptr<Installation> kinds[] = {make_msi_installation(msi_install_candidates()),
                                           make_exe_installation(exe_install_candidates())};
  for (const auto& installation : kinds) {
    // Installed is a location found; the executable checked is the one in
    // that very folder, not in a folder looked up again.
    auto location = installation->install_location();
    if (!location) continue;
    AppInstallLocation record;
    record.kind = installation->kind();
    record.managed = installation->is_managed();
    QV_ASSIGN_OR_RETURN(auto executable, verified_app_executable(*location, known));
    QV_ASSIGN_OR_RETURN(record.version, version_of(executable, /*normalize=*/true));
    record.location = std::move(*location);
    records.push_back(std::move(record));
  }
  std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
    return static_cast<int>(a.kind) > static_cast<int>(b.kind);
  });
  return records;
}

}  // namespace qv::install
