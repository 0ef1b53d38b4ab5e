#include "qv/platform/machine.h"

#include <charconv>

#include "qv/platform/emulation.h"
#include "record_file.h"

namespace qv::platform {

namespace {

std::filesystem::path file(const char* name) { return state_directory() / name; }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto l = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (l(a[i]) != l(b[i])) return false;
  }
  return true;
}

std::uint32_t to_u32(const std::string& s) {
  std::uint32_t v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

internal::Record package_record(const InstalledPackage& p) {
  return {"package", p.full_name, p.name, p.publisher, p.publisher_id, p.resource_id,
          std::to_string(p.version[0]), std::to_string(p.version[1]), std::to_string(p.version[2]),
          std::to_string(p.version[3]), std::to_string(p.origin), p.installed_path};
}

std::optional<InstalledPackage> package_from(const internal::Record& r) {
  if (r.size() != 12 || r[0] != "package") return std::nullopt;
  InstalledPackage p;
  p.full_name = r[1];
  p.name = r[2];
  p.publisher = r[3];
  p.publisher_id = r[4];
  p.resource_id = r[5];
  for (int i = 0; i < 4; ++i) p.version[i] = static_cast<std::uint16_t>(to_u32(r[6 + i]));
  p.origin = to_u32(r[10]);
  p.installed_path = r[11];
  return p;
}

}  // namespace

Status<WindowsError> add_package_volume(const PackageVolume& volume) {
  return internal::update_records(file("packages.tsv"), [&](std::vector<internal::Record>& recs) {
    recs.push_back({"volume", volume.package_store_path, volume.offline ? "offline" : "online"});
    return true;
  });
}

Result<std::vector<PackageVolume>, WindowsError> package_volumes() {
  QV_ASSIGN_OR_RETURN(auto recs, internal::read_records(file("packages.tsv")));
  std::vector<PackageVolume> out;
  for (const auto& r : recs) {
    if (r.size() == 3 && r[0] == "volume") out.push_back({r[1], r[2] == "offline"});
  }
  return out;
}

Status<WindowsError> install_package(const InstalledPackage& package) {
  return internal::update_records(file("packages.tsv"), [&](std::vector<internal::Record>& recs) {
    for (auto& r : recs) {
      if (auto p = package_from(r); p && p->full_name == package.full_name) {
        r = package_record(package);
        return true;
      }
    }
    recs.push_back(package_record(package));
    return true;
  });
}

Result<std::vector<InstalledPackage>, WindowsError> installed_packages() {
  QV_ASSIGN_OR_RETURN(auto recs, internal::read_records(file("packages.tsv")));
  std::vector<InstalledPackage> out;
  for (const auto& r : recs) {
    if (auto p = package_from(r)) out.push_back(std::move(*p));
  }
  return out;
}

Result<std::optional<InstalledPackage>, WindowsError> package_of_image(std::string_view image_path) {
  QV_ASSIGN_OR_RETURN(auto all, installed_packages());
  for (auto& p : all) {
    std::string dir = p.installed_path;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir.empty()) continue;
    if (image_path.size() > dir.size() && image_path.substr(0, dir.size()) == dir &&
        image_path[dir.size()] == '/') {
      return std::optional<InstalledPackage>(std::move(p));
    }
  }
  return std::optional<InstalledPackage>();
}

Status<WindowsError> msi_register_component(std::string_view component_code,
                                            std::string_view product_code) {
  return internal::update_records(file("msi.tsv"), [&](std::vector<internal::Record>& recs) {
    recs.push_back({"component", std::string(component_code), std::string(product_code)});
    return true;
  });
}

Result<std::string, WindowsError> msi_get_product_code(std::string_view component_code) {
  QV_ASSIGN_OR_RETURN(auto recs, internal::read_records(file("msi.tsv")));
  for (const auto& r : recs) {
    if (r.size() == 3 && r[0] == "component" && iequals(r[1], component_code)) return r[2];
  }
  return Err(WindowsError::from_win32(1607));  // ERROR_UNKNOWN_COMPONENT
}

Status<WindowsError> set_system_value(std::string_view name, std::string_view value) {
  return internal::update_records(file("system.tsv"), [&](std::vector<internal::Record>& recs) {
    for (auto& r : recs) {
      if (r.size() == 2 && r[0] == name) {
        r[1] = value;
        return true;
      }
    }
    recs.push_back({std::string(name), std::string(value)});
    return true;
  });
}

Result<std::optional<std::string>, WindowsError> system_value(std::string_view name) {
  QV_ASSIGN_OR_RETURN(auto recs, internal::read_records(file("system.tsv")));
  for (const auto& r : recs) {
    if (r.size() == 2 && r[0] == name) return std::optional<std::string>(r[1]);
  }
  return std::optional<std::string>();
}

}  // namespace qv::platform
