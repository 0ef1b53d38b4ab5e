/*
 * Answers questions about the machine from text records in the state directory: packages and
 * volumes share packages.tsv, installer components sit in msi.tsv, and named facts in system.tsv.
 * Writers give update_records a callback that edits the record list and returns whether it changed
 * anything; each lookup calls read_shared_records and scans the result from the top, so the first
 * match wins. Package, volume and component records are known by their first field and field
 * count, and others are skipped. A missing fact and an empty one read the same, so setters clear a
 * fact by storing empty text.
 */
#include "qv/platform/machine.h"

#include <charconv>
#include <memory>

#include "qv/platform/emulation.h"
#include "qv/platform/process.h"
#include "internal.h"
#include "machine_internal.h"
#include "packages_internal.h"
#include "process_internal.h"
#include "record_file.h"

namespace qv::platform {

namespace {

std::filesystem::path file(const char* name) { return state_directory() / name; }

// Folds ASCII letters only, whatever the locale; other bytes must match exactly. "{0A-b}" equals
// "{0a-B}", while texts of different length never match.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto l = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (l(a[i]) != l(b[i])) return false;
  }
  return true;
}

// Reads decimal digits from the start and reports no error: text without leading digits, or a
// value beyond 32 bits, leaves 0, and anything after the digits is ignored ("12x" gives 12). Where
// bad text must be noticed, use a strict parse as product_type does.
std::uint32_t to_u32(const std::string& s) {
  std::uint32_t v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// The field order is the stored format. package_from reads it back by index (version at 6 to 9,
// origin at 10, path at 11) and checks for 12 fields, so both must change together, and records
// already stored in the old shape would then be skipped.
internal::Record package_record(const InstalledPackage& p) {
  return {"package",
          p.full_name,
          p.name,
          p.publisher,
          p.publisher_id,
          p.resource_id,
          std::to_string(p.version[0]),
          std::to_string(p.version[1]),
          std::to_string(p.version[2]),
          std::to_string(p.version[3]),
          std::to_string(p.origin),
          p.installed_path};
}

// Gives nothing for volume records, which live in the same file, so callers can pass every record
// through it without sorting them first.
std::optional<InstalledPackage> package_from(const internal::Record& r) {
  if (r.size() != 12 || r[0] != "package") return std::nullopt;
  InstalledPackage p;
  p.full_name = r[1];
  p.name = r[2];
  p.publisher = r[3];
  p.publisher_id = r[4];
  p.resource_id = r[5];
  // package_record writes these from 16-bit parts, so narrowing loses nothing for records it made.
  for (int i = 0; i < 4; ++i) p.version[i] = static_cast<std::uint16_t>(to_u32(r[6 + i]));
  p.origin = to_u32(r[10]);
  p.installed_path = r[11];
  return p;
}

}  // namespace

// Appends without looking for an equal entry, so adding a volume twice lists it twice.
Status<WindowsError> add_package_volume(const PackageVolume& volume) {
  return internal::update_records(file("packages.tsv"), [&](std::vector<internal::Record>& recs) {
    // An error is stored as its decimal HRESULT and no error as an empty field. An error whose
    // code is 0 is stored as "0" and so still counts as an error when read.
    auto error = [](const std::optional<WindowsError>& e) {
      return e ? std::to_string(e->hresult()) : std::string();
    };
    recs.push_back({"volume", volume.package_store_path, volume.offline ? "offline" : "online",
                    error(volume.offline_error), error(volume.store_path_error)});
    return true;
  });
}

Result<std::vector<PackageVolume>, WindowsError> package_volumes() {
  QV_ASSIGN_OR_RETURN(auto recs, internal::read_shared_records(file("packages.tsv")));
  std::vector<PackageVolume> out;
  for (const auto& r : *recs) {
    // Passes over the package records of the same file.
    if (r.size() != 5 || r[0] != "volume") continue;
    // A read that fails hides what it would have read and what follows it.
    PackageVolume v;
    // Example: with "2147942405" in this field the entry gets offline_error 0x80070005, and the
    // stored state, path and path error are ignored.
    if (!r[3].empty()) {
      v.offline_error = WindowsError::from_hresult(to_u32(r[3]));
    } else {
      v.offline = r[2] == "offline";
      if (!r[4].empty()) {
        v.store_path_error = WindowsError::from_hresult(to_u32(r[4]));
      } else {
        v.package_store_path = r[1];
      }
    }
    out.push_back(std::move(v));
  }
  return out;
}

// The full name is the key. A known package is replaced in place and keeps its position, which
// matters because the finds below take the first match; a new one goes to the end.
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

// The packages come in file order. The package finds below all start from this list, so each of
// them reads the file again.
Result<std::vector<InstalledPackage>, WindowsError> installed_packages() {
  QV_ASSIGN_OR_RETURN(auto recs, internal::read_shared_records(file("packages.tsv")));
  std::vector<InstalledPackage> out;
  for (const auto& r : *recs) {
    if (auto p = package_from(r)) out.push_back(std::move(*p));
  }
  return out;
}

// Looks for the first package whose folder is a proper parent of the image. With folder
// "/apps/foo/", "/apps/foo/bin/a" matches, but "/apps/foobar/a" does not, because the character
// after the folder's nine is 'b' and not '/'. The comparison is by text and case-sensitive: links
// and ".." are not resolved.
Result<std::optional<InstalledPackage>, WindowsError> package_of_image(
    std::string_view image_path) {
  QV_ASSIGN_OR_RETURN(auto all, installed_packages());
  for (auto& p : all) {
    std::string dir = p.installed_path;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // An empty folder is a prefix of everything, so without this skip such a package would claim
    // every absolute path.
    if (dir.empty()) continue;
    if (image_path.size() > dir.size() && image_path.substr(0, dir.size()) == dir &&
        image_path[dir.size()] == '/') {
      return std::optional<InstalledPackage>(std::move(p));
    }
  }
  return std::optional<InstalledPackage>();
}

// A process is packaged when its image lies in an installed package's folder.
Result<std::optional<std::string>, WindowsError> system_package_full_name(
    const ProcessHandle& process) {
  QV_ASSIGN_OR_RETURN(auto path, system_image_path(process));
  return system_package_full_name(process, path);
}

// The path alone decides here and the handle is unused; a caller that already has the path spares
// the system_image_path lookup.
Result<std::optional<std::string>, WindowsError> system_package_full_name(
    const ProcessHandle&, std::string_view image_path) {
  QV_ASSIGN_OR_RETURN(auto package, package_of_image(image_path));
  // An unpackaged image is a success with an empty value, not an error.
  if (!package) return std::optional<std::string>();
  return std::optional<std::string>(std::move(package->full_name));
}

// A package object of this back end holds the record as it was found.
struct Package::Impl {
  InstalledPackage record;
};

namespace {

// The object keeps its own record, so a later install_package does not alter it. The planted read
// failures and the App Installer mark are looked up by full name at each call and do reach
// existing objects.
Package object_of(InstalledPackage record) {
  return Package(std::make_shared<const Package::Impl>(Package::Impl{std::move(record)}));
}

// The field's numeric value is part of the stored name: value 2 gives "package.id_read_fails.2."
// and then the full name. Renumbering PackageIdField would make stored facts apply to other
// fields.
std::string id_read_fact(std::string_view full_name, PackageIdField field) {
  return "package.id_read_fails." + std::to_string(static_cast<int>(field)) + "." +
         std::string(full_name);
}

}  // namespace

// A miss is an error result whose HRESULT is 0, so callers must test the result itself and not its
// code.
Result<Package, WindowsError> find_user_package(std::string_view full_name) {
  QV_ASSIGN_OR_RETURN(auto all, installed_packages());
  for (auto& p : all) {
    if (p.full_name == full_name) return object_of(std::move(p));
  }
  return Err(WindowsError::from_hresult(0));  // the manager's answer without a package
}

// Several packages may share name and publisher; the earliest in the file is taken. No match is a
// success with an empty value, unlike in find_user_package.
Result<std::optional<Package>, WindowsError> first_package_by_name_and_publisher(
    std::string_view name, std::string_view publisher) {
  QV_ASSIGN_OR_RETURN(auto all, installed_packages());
  for (auto& p : all) {
    if (p.name == name && p.publisher == publisher) {
      return std::optional<Package>(object_of(std::move(p)));
    }
  }
  return std::optional<Package>();
}

// A failure planted by fail_package_id_read is checked before the record. It comes back as
// read_error inside a successful result, while a failure to read the facts fails the whole call.
Result<PackageIdText, WindowsError> package_id_text(const Package& package, PackageIdField field) {
  const InstalledPackage& p = package.impl().record;
  QV_ASSIGN_OR_RETURN(auto fails, internal::system_fact(id_read_fact(p.full_name, field)));
  if (!fails.empty()) {
    return PackageIdText{std::string(), WindowsError::from_hresult(to_u32(fails))};
  }
  switch (field) {
    case PackageIdField::kName:
      return PackageIdText{p.name, std::nullopt};
    case PackageIdField::kPublisher:
      return PackageIdText{p.publisher, std::nullopt};
    case PackageIdField::kResourceId:
      return PackageIdText{p.resource_id, std::nullopt};
    case PackageIdField::kPublisherId:
      return PackageIdText{p.publisher_id, std::nullopt};
    case PackageIdField::kFullName:
      return PackageIdText{p.full_name, std::nullopt};
  }
  return PackageIdText{std::string(), std::nullopt};
}

// Affects one field of one full name. Code 0 stores empty text, which package_id_text takes as no
// failure.
Status<WindowsError> fail_package_id_read(std::string_view full_name, PackageIdField field,
                                          std::uint32_t hresult) {
  return internal::set_system_fact(id_read_fact(full_name, field),
                                   hresult == 0 ? std::string() : std::to_string(hresult));
}

Result<std::array<std::uint16_t, 4>, WindowsError> package_id_version(const Package& package) {
  return package.impl().record.version;
}

Result<std::string, WindowsError> package_installed_path(const Package& package) {
  return package.impl().record.installed_path;
}

// Returns the stored number without a range check; msix_package_origin does that before it casts.
Result<std::uint32_t, WindowsError> staged_package_origin(std::string_view package_full_name) {
  QV_ASSIGN_OR_RETURN(auto all, installed_packages());
  for (const auto& p : all) {
    if (p.full_name == package_full_name) return p.origin;
  }
  return Err(WindowsError::from_win32(win32::kNotFound));
}

// Appends even if the component is already registered; the lookup below returns the earliest
// registration.
Status<WindowsError> msi_register_component(std::string_view component_code,
                                            std::string_view product_code) {
  return internal::update_records(file("msi.tsv"), [&](std::vector<internal::Record>& recs) {
    recs.push_back({"component", std::string(component_code), std::string(product_code)});
    return true;
  });
}

// Component codes are compared without regard to ASCII case, so the spelling used at registration
// need not be repeated exactly.
Result<std::string, WindowsError> msi_get_product_code(std::string_view component_code) {
  QV_ASSIGN_OR_RETURN(auto recs, internal::read_shared_records(file("msi.tsv")));
  for (const auto& r : *recs) {
    if (r.size() == 3 && r[0] == "component" && iequals(r[1], component_code)) return r[2];
  }
  return Err(WindowsError::from_win32(1607));  // ERROR_UNKNOWN_COMPONENT
}

// The machine's facts are lines name, value of system.tsv.
Status<WindowsError> internal::set_system_fact(std::string_view name, std::string_view value) {
  // A fact that already holds is not written again: programs set some at
  // every start (the error-report exclusion), and a read that finds it costs
  // no lock.
  QV_ASSIGN_OR_RETURN(auto current, internal::read_shared_records(file("system.tsv")));
  for (const auto& r : *current) {
    if (r.size() == 2 && r[0] == name) {
      if (r[1] == value) return {};
      // The name holds another value, so the update below is needed.
      break;
    }
  }
  // The search is repeated on the list being updated, since the records may have changed after the
  // read above. Using the earlier result could add a second record for the same name.
  return internal::update_records(file("system.tsv"), [&](std::vector<internal::Record>& recs) {
    for (auto& r : recs) {
      if (r.size() == 2 && r[0] == name) {
        if (r[1] == value) return false;  // set meanwhile
        r[1] = value;
        return true;
      }
    }
    // Reached only when the name is absent, which keeps one record per name; system_fact would not
    // see a second one.
    recs.push_back({std::string(name), std::string(value)});
    return true;
  });
}

// Returns empty text for an unknown name, so callers treat empty as "not set" and need no separate
// test for existence.
Result<std::string, WindowsError> internal::system_fact(std::string_view name) {
  QV_ASSIGN_OR_RETURN(auto recs, internal::read_shared_records(file("system.tsv")));
  for (const auto& r : *recs) {
    if (r.size() == 2 && r[0] == name) return r[1];
  }
  return std::string();
}

namespace {

std::string app_installer_fact(std::string_view full_name) {
  return "package.app_installer." + std::string(full_name);
}

// The path is used as given, so error_report_exclusion finds an entry only under the same
// spelling.
std::string exclusion_fact(std::string_view path) { return "wer.excluded." + std::string(path); }

// Holds a hexadecimal HRESULT, unlike the planted package read failures, which are decimal.
constexpr std::string_view kExclusionResultFact = "wer.add_excluded_result";

}  // namespace

Result<bool, WindowsError> package_app_installer_info(const Package& package) {
  QV_ASSIGN_OR_RETURN(auto v,
                      internal::system_fact(app_installer_fact(package.impl().record.full_name)));
  return v == "1";
}

Status<WindowsError> set_package_from_app_installer(std::string_view full_name,
                                                    bool from_app_installer) {
  return internal::set_system_fact(app_installer_fact(full_name), from_app_installer ? "1" : "");
}

Result<std::uint32_t, WindowsError> product_type() {
  QV_ASSIGN_OR_RETURN(auto text, internal::system_fact("product_type"));
  std::uint32_t type = 0;  // PRODUCT_UNDEFINED
  if (text.empty()) return type;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), type);
  // The whole text must be a number in range: "48x" stops before the 'x' and gives kInvalidData
  // rather than 48.
  if (ec != std::errc() || end != text.data() + text.size()) {
    return Err(WindowsError::from_win32(win32::kInvalidData));
  }
  return type;
}

// Type 0 is stored as empty text, which product_type reads back as 0.
Status<WindowsError> set_product_type(std::uint32_t type) {
  return internal::set_system_fact("product_type", type == 0 ? "" : std::to_string(type));
}

Result<std::string, WindowsError> dns_domain_name() { return internal::system_fact("dns_domain"); }

Status<WindowsError> set_dns_domain_name(std::string_view name) {
  return internal::set_system_fact("dns_domain", name);
}

Result<std::optional<Sid>, WindowsError> primary_domain_sid() {
  QV_ASSIGN_OR_RETURN(auto text, internal::system_fact("primary_domain_sid"));
  if (text.empty()) return std::optional<Sid>();
  auto sid = Sid::parse(text);
  if (!sid) return Err(WindowsError::from_win32(win32::kInvalidSid));
  return sid;
}

// The text is not checked here; a malformed one shows up as kInvalidSid when primary_domain_sid
// parses it.
Status<WindowsError> set_primary_domain_sid(std::string_view sid_text) {
  return internal::set_system_fact("primary_domain_sid", sid_text);
}

Status<WindowsError> set_user_sid(std::string_view sid_text) {
  return internal::set_system_fact("user_sid", sid_text);
}

Status<WindowsError> set_user_group_sids(std::string_view sid_texts) {
  return internal::set_system_fact("user_groups", sid_texts);
}

// The exclusion is recorded with its scope, unless a test made the call fail.
std::uint32_t add_error_report_exclusion(std::string_view path, bool all_users) {
  // The planted result is read first, so a call made to fail records no exclusion.
  auto injected = internal::system_fact(kExclusionResultFact);
  if (!injected) return injected.error().hresult();
  if (!injected->empty()) {
    std::uint32_t hr = 0;
    const std::string& text = *injected;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), hr, 16);
    // Text that is not entirely hexadecimal, or is 0, does not count as a planted failure, and the
    // exclusion is stored as usual.
    if (ec == std::errc() && end == text.data() + text.size() && hr != 0) return hr;
  }
  auto stored = internal::set_system_fact(exclusion_fact(path), all_users ? "all" : "user");
  if (!stored) return stored.error().hresult();
  return 0;
}

Status<WindowsError> set_error_report_exclusion_result(std::uint32_t hresult) {
  // A 32-bit value needs at most 8 hexadecimal digits, so the conversion cannot run out of room.
  // 0x80070005 is stored as "80070005", without a prefix, as the reader above expects.
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, hresult, 16);
  (void)ec;
  return internal::set_system_fact(kExclusionResultFact,
                                   hresult == 0 ? std::string() : std::string(buf, end));
}

// A failed read of the facts also gives no value, so the caller cannot tell it from a path that is
// not excluded.
std::optional<std::string> error_report_exclusion(std::string_view path) {
  auto v = internal::system_fact(exclusion_fact(path));
  if (!v || v->empty()) return std::nullopt;
  return *v;
}

}  // namespace qv::platform
