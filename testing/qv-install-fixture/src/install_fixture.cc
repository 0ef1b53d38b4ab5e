#include "qv/testing/install_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "qv/platform/machine.h"
#include "qv/platform/setup.h"
#include "qv/windows/app_installer.h"
#include "qv/windows/process.h"

namespace qv::testing {
namespace {

namespace fs = std::filesystem;
using platform::RegistryKey;

fs::path make_temp_dir(const char* prefix) {
  std::string tmpl = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << tmpl;
  return tmpl;
}

template <class R>
bool ok(const R& r, const char* what) {
  if (r) return true;
  ADD_FAILURE() << "install fixture: " << what << ": " << platform::fmt_windows_error(r.error());
  return false;
}

void write_file(const fs::path& p, std::string_view content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

std::array<std::uint16_t, 4> parse_four(std::string_view v) {
  std::array<std::uint16_t, 4> out{};
  std::size_t i = 0;
  for (char c : v) {
    if (c == '.') {
      if (++i == 4) break;
    } else {
      out[i] = static_cast<std::uint16_t>(out[i] * 10 + (c - '0'));
    }
  }
  return out;
}

void plain_line(fmt::memory_buffer& out, std::chrono::system_clock::time_point,
                const log::Record& record) {
  fmt::format_to(std::back_inserter(out), "{} {}", log::level_name(record.level), record.message);
}

}  // namespace

InstallMachine::InstallMachine() : root_(make_temp_dir("qv-install-machine")) {
  platform::set_state_directory(root_ / "machine");
}

InstallMachine::~InstallMachine() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void InstallMachine::create_key(platform::RegistryHive hive, std::string_view path) {
  (void)ok(platform::reg_create_key(RegistryKey::root(hive), path), "create key");
}

void InstallMachine::set_value(platform::RegistryHive hive, std::string_view path,
                               std::string_view name, const platform::RegistryValue& value) {
  auto key = platform::reg_create_key(RegistryKey::root(hive), path);
  if (ok(key, "create key")) (void)ok(platform::reg_set_value(*key, name, value), "set value");
}

void InstallMachine::set_sz(platform::RegistryHive hive, std::string_view path,
                            std::string_view name, std::string_view text) {
  set_value(hive, path, name, platform::RegistryValue::sz(text));
}

void InstallMachine::set_dword(platform::RegistryHive hive, std::string_view path,
                               std::string_view name, std::uint32_t v) {
  set_value(hive, path, name, platform::RegistryValue::dword(v));
}

bool InstallMachine::key_exists(platform::RegistryHive hive, std::string_view path) const {
  return platform::reg_open_key(RegistryKey::root(hive), path).has_value();
}

std::optional<platform::RegistryValue> InstallMachine::value(platform::RegistryHive hive,
                                                             std::string_view path,
                                                             std::string_view name) const {
  auto key = platform::reg_open_key(RegistryKey::root(hive), path);
  if (!key) return std::nullopt;
  auto v = platform::reg_query_value(*key, name);
  if (!v) return std::nullopt;
  return std::move(*v);
}

void InstallMachine::register_msi_component(std::string_view component_code,
                                            std::string_view product_code) {
  (void)ok(platform::msi_register_component(component_code, product_code), "register component");
}

fs::path InstallMachine::install_package(std::size_t identity_index, std::string_view version,
                                         install::PackageOrigin origin,
                                         std::string_view resource_id) {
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
  fs::path folder = package_store() / p.full_name;
  p.installed_path = folder.string();
  write_file(folder / "Quorvane.exe", "package build " + std::string(version));
  (void)ok(platform::install_package(p), "install package");
  return folder;
}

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
  auto image = windows::current_process_image_path();
  if (!ok(image, "image path")) return p;
  p.installed_path = fs::path(*image).parent_path().string();
  (void)ok(platform::install_package(p), "install package");
  return p;
}

void InstallMachine::mark_app_installer(const platform::InstalledPackage& p) {
  (void)ok(windows::set_package_app_installer(p.full_name, true), "app installer");
}

void InstallMachine::provision(const platform::InstalledPackage& p, std::string_view arch,
                               const platform::RegistryValue& path_value) {
  std::string key =
      R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Appx\AppxAllUserStore\Applications\)";
  key += p.name + "_" + std::to_string(p.version[0]) + "." + std::to_string(p.version[1]) + "." +
         std::to_string(p.version[2]) + "." + std::to_string(p.version[3]) + "_" +
         std::string(arch) + "_" + (p.resource_id.empty() ? "~" : p.resource_id) + "_" +
         p.publisher_id;
  set_value(platform::RegistryHive::kLocalMachine, key, "Path", path_value);
}

LogCapture::LogCapture(log::Level level) {
  ::unsetenv("QV_LOG_LEVEL");
  log::LogConfig config;
  config.default_level = level;
  config.file_format = &plain_line;
  config.custom_writer = this;
  auto handle = log::start_logger(config);
  if (!handle) {
    ADD_FAILURE() << "log capture: " << handle.error().reason;
    return;
  }
  handle_ = std::move(*handle);
}

LogCapture::~LogCapture() { handle_ = log::LogHandle(); }

void LogCapture::write_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  std::lock_guard lock(mutex_);
  lines_.emplace_back(line);
}

std::vector<std::string> LogCapture::lines() {
  handle_.flush();
  std::lock_guard lock(mutex_);
  return lines_;
}

}  // namespace qv::testing
