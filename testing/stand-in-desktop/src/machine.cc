#include "qv/stand_in/machine.h"

#include "qv/platform/code_signing.h"
#include "qv/platform/known_folders.h"
#include "qv/platform/machine.h"
#include "qv/platform/registry.h"
#include "qv/platform/emulation.h"
#include "qv/platform/version_info.h"
#include "qv/stand_in/launcher.h"
#include "qv/test_signing/test_signing.h"

namespace qv::stand_in {

namespace fs = std::filesystem;

Result<std::string, std::string> install_stand_in(const fs::path& given) {
  // The clients compare the install location with the image the system
  // names for the running stand-in, which has no "..", links or "." in it.
  std::error_code ec;
  const fs::path dir = fs::weakly_canonical(fs::absolute(given), ec);
  if (ec) return Err("cannot resolve " + given.string() + ": " + ec.message());
  platform::set_state_directory(dir / "machine");
  platform::set_pipe_directory(dir / "pipes");
  // The per-user installation: LocalAppData/Quorvane/app/8/Quorvane.exe,
  // with this machine's LocalAppData placed inside `dir`.
  const fs::path local_app_data = dir / "local-app-data";
  const fs::path folder = local_app_data / "Quorvane" / "app" / "8";
  const fs::path exe = folder / "Quorvane.exe";
  if (fs::exists(exe)) return exe.string();
  if (!platform::place_known_folder(platform::kFolderLocalAppData, local_app_data))
    return Err(std::string("cannot place LocalAppData"));

  // What every Windows machine has: its version and edition (Windows 10
  // Pro), which the programs' start-up reads.
  constexpr std::string_view kWindowsKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  constexpr std::uint32_t kProductProfessional = 0x30;
  constexpr auto kMachine = platform::RegistryHive::kLocalMachine;
  if (!platform::write_registry_value(kMachine, kWindowsKey, "CurrentMajorVersionNumber",
                                      platform::RegistryValue::dword(10)) ||
      !platform::write_registry_value(kMachine, kWindowsKey, "CurrentMinorVersionNumber",
                                      platform::RegistryValue::dword(0)) ||
      !platform::set_product_type(kProductProfessional))
    return Err(std::string("cannot write the Windows version"));

  fs::create_directories(folder, ec);
  if (ec) return Err("cannot create " + folder.string() + ": " + ec.message());
  fs::copy_file(stand_in_desktop_path(), exe, ec);
  if (ec) return Err("cannot copy the stand-in: " + ec.message());

  // What install discovery looks for besides the folder: the per-user
  // uninstall entry and the executable's version resource (8.10.40.0).
  if (!platform::write_registry_value(
          platform::RegistryHive::kCurrentUser,
          "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvane", "Version",
          platform::RegistryValue::sz("8.10.40")))
    return Err(std::string("cannot write the uninstall entry"));
  platform::VersionBlock version;
  version.fixed = platform::FixedFileInfo{.file_version_ms = 8 << 16 | 10,
                                          .file_version_ls = 40 << 16,
                                          .product_version_ms = 8 << 16 | 10,
                                          .product_version_ls = 40 << 16};
  if (!platform::write_file_version_info(exe.string(), version))
    return Err(std::string("cannot write the version resource"));

  qv::test_signing::TestCa ca("Stand-in Desktop Test Root");
  if (!platform::add_trust_anchor(ca.certificate_pem()))
    return Err(std::string("cannot add the trust anchor"));
  if (!ca.issue("Marrowind Inc.").sign_file(exe.string()))
    return Err("cannot sign " + exe.string());
  return exe.string();
}

}  // namespace qv::stand_in
