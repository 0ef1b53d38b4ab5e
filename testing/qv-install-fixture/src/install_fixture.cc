#include "qv/install_fixture/install_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "qv/install/discovery.h"
#include "qv/platform/code_signing.h"
#include "qv/platform/known_folders.h"
#include "qv/platform/emulation.h"
#include "qv/platform/version_info.h"
#include "qv/test_child/child_process.h"
#include "qv/test_signing/test_signing.h"
#include "qv/platform/process.h"

namespace qv::install_fixture {
namespace {

namespace fs = std::filesystem;

// Relative to a hive, which the caller passes separately; install_exe uses it under the current
// user.
constexpr std::string_view kUninstallKey =
    R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane)";

fs::path make_temp_dir(const char* prefix) {
  // mkdtemp replaces the six X characters in place, so it needs this writable string, and the
  // returned path is the final name.
  std::string tmpl = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << tmpl;
  return tmpl;
}

// One overload per error type, so that ok() can report any result whose error is one of these two.
std::string describe(const platform::WindowsError& e) { return platform::fmt_windows_error(e); }
std::string describe(const IoError& e) {
  return platform::fmt_windows_error(platform::WindowsError::from_io_error(e));
}

// Records a failure without stopping the test, and returns whether the step worked. Callers that
// can go on regardless discard the answer; install_running_package uses it to avoid reading a
// missing path.
template <class R>
bool ok(const R& r, const char* what) {
  if (r) return true;
  ADD_FAILURE() << "install fixture: " << what << ": " << describe(r.error());
  return false;
}

std::array<std::uint16_t, 4> parse_four(std::string_view v) {
  std::array<std::uint16_t, 4> out{};
  std::size_t i = 0;
  for (char c : v) {
    if (c == '.') {
      // Stops at a fourth dot, before the index could run past the array: "1.2.3.4.5" gives {1, 2,
      // 3, 4}.
      if (++i == 4) break;
    } else {
      out[i] = static_cast<std::uint16_t>(out[i] * 10 + (c - '0'));
    }
  }
  return out;
}

// Has to produce the same text as the probe's own formatter, so that expectations read alike for
// ProbeRun::log and LogCapture::lines.
void plain_line(fmt::memory_buffer& out, std::chrono::system_clock::time_point,
                const log::Record& record) {
  fmt::format_to(std::back_inserter(out), "{} {}", log::level_name(record.level), record.message);
}

// A file that cannot be opened gives an empty list, the same as a file without lines.
std::vector<std::string> read_lines(const fs::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace

InstallMachine::InstallMachine()
    : root_(make_temp_dir("qv-install-machine")),
      ca_(std::make_unique<test_signing::TestCa>("Install Test Root")) {
  // Comes before the trust anchor and the known folders, because those calls store their facts in
  // the selected state directory.
  platform::set_state_directory(root_ / "machine");
  (void)ok(platform::add_trust_anchor(ca_->certificate_pem()), "trust anchor");
  // Both folders lie below root_, so whatever is installed there goes away with the machine.
  place_known_folder(platform::kFolderLocalAppData.guid, local_app_data());
  place_known_folder(platform::kFolderProgramFiles.guid, program_files());
}

InstallMachine::~InstallMachine() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void InstallMachine::place_known_folder(std::string_view guid, const fs::path& folder) {
  (void)ok(platform::place_known_folder(platform::KnownFolderId{guid}, folder), "known folder");
}

// Appends 4 << 20 = 4,194,304 bytes, leaving earlier entries in place in front of them. Nothing in
// this class undoes it, so call it after the entries a test needs have been written.
void InstallMachine::break_state_file(std::string_view name) {
  // Far larger than the state store reads.
  std::ofstream(root_ / "machine" / name, std::ios::app) << std::string(4 << 20, 'x');
}

void InstallMachine::create_key(platform::RegistryHive hive, std::string_view path) {
  (void)ok(platform::create_registry_key(hive, path), "create key");
}

void InstallMachine::set_value(platform::RegistryHive hive, std::string_view path,
                               std::string_view name, const platform::RegistryValue& value) {
  (void)ok(platform::write_registry_value(hive, path, name, value), "set value");
}

void InstallMachine::set_sz(platform::RegistryHive hive, std::string_view path,
                            std::string_view name, std::string_view text) {
  set_value(hive, path, name, platform::RegistryValue::sz(text));
}

void InstallMachine::set_dword(platform::RegistryHive hive, std::string_view path,
                               std::string_view name, std::uint32_t v) {
  set_value(hive, path, name, platform::RegistryValue::dword(v));
}

// A failed lookup also answers false, so false alone does not prove that the key is absent.
bool InstallMachine::key_exists(platform::RegistryHive hive, std::string_view path) const {
  auto exists = platform::registry_key_exists(hive, path);
  return exists && *exists;
}

// A failed read comes back as nullopt and records no test failure.
std::optional<platform::RegistryValue> InstallMachine::value(platform::RegistryHive hive,
                                                             std::string_view path,
                                                             std::string_view name) const {
  auto v = platform::read_registry_value(hive, path, name);
  if (!v) return std::nullopt;
  return std::move(*v);
}

// Can be called again for the same folder: the executable is truncated and its version data
// replaced. Returns the folder, not the executable, which is what place_probe takes.
fs::path InstallMachine::write_app(const fs::path& folder, std::string_view version,
                                   std::optional<std::string> signer) {
  fs::create_directories(folder);
  fs::path exe = folder / "Quorvane.exe";
  std::ofstream(exe, std::ios::binary | std::ios::trunc) << "MZ stand-in desktop application\n";
  std::error_code ec;
  // Drops version data left by an earlier call, so that an empty version really leaves the
  // executable without any.
  fs::remove(exe.string() + ".verinfo", ec);
  if (!version.empty()) {
    auto v = parse_four(version);
    platform::VersionBlock block;
    block.fixed = platform::FixedFileInfo{};
    // Each 32-bit half holds two parts, the first in the high 16 bits: 8.10 becomes 8 << 16 | 10 =
    // 524298, and 40.14 becomes 40 << 16 | 14 = 2621454.
    block.fixed->product_version_ms = std::uint32_t(v[0]) << 16 | v[1];
    block.fixed->product_version_ls = std::uint32_t(v[2]) << 16 | v[3];
    block.fixed->file_version_ms = block.fixed->product_version_ms;
    block.fixed->file_version_ls = block.fixed->product_version_ls;
    (void)ok(platform::write_file_version_info(exe.string(), block), "version resource");
  }
  // Signing comes after the executable's bytes are written, since it works on the finished file.
  // With nullopt the certificate is not even issued.
  if (signer && !ca_->issue(*signer).sign_file(exe.string())) ADD_FAILURE() << "signing " << exe;
  return folder;
}

// The version argument reaches only the executable; the registry value is the fixed text
// "8.10.40". The folder ends in "8" for any version, so a second call overwrites the first
// application.
fs::path InstallMachine::install_exe(std::string_view version, std::string_view signer) {
  set_sz(platform::RegistryHive::kCurrentUser, kUninstallKey, "Version", "8.10.40");
  return write_app(local_app_data() / "Quorvane" / "app" / "8", version, std::string(signer));
}

fs::path InstallMachine::install_msi(std::string_view version, std::string_view signer) {
  // This registration is what sets the layout apart from a plain copy of the application below
  // Program Files.
  register_msi_component(install::kMsiComponentCode);
  return write_app(program_files() / "Quorvane" / "app" / "8", version, std::string(signer));
}

void InstallMachine::register_msi_component(std::string_view component_code,
                                            std::string_view product_code) {
  (void)ok(platform::msi_register_component(component_code, product_code), "register component");
}

// Writes the application first and registers the package afterwards, so the registered folder
// already exists. Returns that folder, whether given or derived.
fs::path InstallMachine::install_package(std::size_t identity_index, std::string_view version,
                                         install::PackageOrigin origin,
                                         std::string_view resource_id, bool signed_app,
                                         std::optional<fs::path> folder) {
  const auto& id = install::maker_package_identities().at(identity_index);
  platform::InstalledPackage p;
  p.name = id.name;
  p.publisher = id.publisher;
  p.publisher_id = "8wekyb3d8bbwe";
  p.resource_id = std::string(resource_id);
  p.version = parse_four(version);
  p.origin = static_cast<std::uint32_t>(origin);
  p.full_name = p.name + "_" + std::string(version) + "_x64_" + p.resource_id + "_" +
                p.publisher_id + "_" + std::to_string(identity_index);
  fs::path installed = folder ? *folder : package_store() / p.full_name;
  p.installed_path = installed.string();
  write_app(installed, version,
            signed_app ? std::optional<std::string>(kMakerSigner) : std::nullopt);
  (void)ok(platform::install_package(p), "install package");
  return installed;
}

// Writes no executable, because the running test program already stands in the folder. The package
// applies to the whole test process.
platform::InstalledPackage InstallMachine::install_running_package(install::PackageOrigin origin,
                                                                   std::string_view resource_id) {
  platform::InstalledPackage p;
  p.name = "Test.Running";
  p.publisher = "CN=Test Publisher";
  p.publisher_id = "tst0pub1sh3r";
  p.resource_id = std::string(resource_id);
  p.version = {8, 10, 40, 14};
  p.origin = static_cast<std::uint32_t>(origin);
  p.full_name = "Test.Running_8.10.40.14_x64_" + p.resource_id + "_" + p.publisher_id;
  auto image = platform::current_process_image_path();
  // Without an image path the package is returned unregistered and with an empty installed_path;
  // the test failure is already recorded.
  if (!ok(image, "image path")) return p;
  p.installed_path = fs::path(*image).parent_path().string();
  (void)ok(platform::install_package(p), "install package");
  return p;
}

// Only full_name identifies the package, so pass one that has been registered under that name.
void InstallMachine::mark_app_installer(const platform::InstalledPackage& p) {
  (void)ok(platform::set_package_from_app_installer(p.full_name, true), "app installer");
}

void InstallMachine::provision(const platform::InstalledPackage& p, std::string_view arch,
                               const platform::RegistryValue& path_value) {
  std::string key =
      R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Appx\AppxAllUserStore\Applications\)";
  key += p.name + "_" + std::to_string(p.version[0]) + "." + std::to_string(p.version[1]) + "." +
         std::to_string(p.version[2]) + "." + std::to_string(p.version[3]) + "_" +
         std::string(arch) + "_" + (p.resource_id.empty() ? "~" : p.resource_id) + "_" +
         p.publisher_id;
  // The caller supplies the whole value, so a test can store a type other than a string or
  // malformed bytes.
  set_value(platform::RegistryHive::kLocalMachine, key, "Path", path_value);
}

fs::path InstallMachine::place_probe(const fs::path& folder) {
  fs::create_directories(folder);
  fs::path probe = folder / "probe";
  std::error_code ec;
  // Overwriting lets a test place the probe in the same folder more than once.
  fs::copy_file(QV_INSTALL_PROBE_PATH, probe, fs::copy_options::overwrite_existing, ec);
  if (ec) ADD_FAILURE() << "copying the probe: " << ec.message();
  return probe;
}

// Runs the probe to its end before returning. If it cannot be started, exit_code stays -1 and both
// lists are empty.
InstallMachine::ProbeRun InstallMachine::run_probe(const fs::path& probe, std::string_view command,
                                                   std::string_view level) {
  ProbeRun run;
  // A fresh folder for each run, so the lines read back belong to this run alone.
  fs::path log_dir = make_temp_dir("qv-install-probe-log");
  auto child = test_child::ChildProcess::spawn(
      probe.string(), {std::string(command), log_dir.string(), std::string(level)});
  if (!child) {
    ADD_FAILURE() << "cannot start " << probe;
    return run;
  }
  while (auto line = child->read_line()) run.out.push_back(*line);
  // Waits only after the output has been read to its end; a child blocked on a full pipe would
  // otherwise never exit. The log is read after that, when the probe can add nothing more.
  run.exit_code = child->wait();
  run.log = read_lines(log_dir / "probe_rCURRENT.log");
  std::error_code ec;
  fs::remove_all(log_dir, ec);
  return run;
}

LogCapture::LogCapture(log::Level level) {
  ::unsetenv("QV_LOG_LEVEL");
  log::LogConfig config;
  config.default_level = level;
  config.file_format = &plain_line;
  // The logger calls back into this object, so it has to stay at the same address and outlive the
  // logging.
  config.custom_writer = this;
  auto handle = log::start_logger(config);
  if (!handle) {
    ADD_FAILURE() << "log capture: " << handle.error().reason;
    return;
  }
  handle_ = std::move(*handle);
}

// Lets go of the logger while mutex_ and lines_ still exist, since a late write_line would use
// both.
LogCapture::~LogCapture() { handle_ = log::LogHandle(); }

void LogCapture::write_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // Taken here and in lines(), so that a test can read while another thread logs.
  std::lock_guard lock(mutex_);
  lines_.emplace_back(line);
}

std::vector<std::string> LogCapture::lines() {
  // Flushed before the lock is taken: if flushing delivers pending lines through write_line, that
  // call needs the same non-recursive mutex and would deadlock. The result is a copy, so later
  // lines do not change it.
  handle_.flush();
  std::lock_guard lock(mutex_);
  return lines_;
}

}  // namespace qv::install_fixture
