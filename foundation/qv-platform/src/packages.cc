/*
 * Builds the package calls offered to callers on top of the back end's raw ones, the same way for
 * every system. A process leads to its package full name and from there to a package object, whose
 * identity fields, version, folder and origin are then read from the back end. The identity
 * getters share id_field, which keeps a failed field apart from a failed identity and returns
 * valid UTF-8.
 */
#include "qv/platform/packages.h"

#include <fmt/format.h>

#include "packages_internal.h"
#include "qv/text.h"

namespace qv::platform {

std::string_view debug_name(PackageOrigin origin) {
  switch (origin) {
    case PackageOrigin::kUnknown:
      return "Unknown";
    case PackageOrigin::kUnsigned:
      return "Unsigned";
    case PackageOrigin::kInbox:
      return "Inbox";
    case PackageOrigin::kStore:
      return "Store";
    case PackageOrigin::kDeveloperUnsigned:
      return "DeveloperUnsigned";
    case PackageOrigin::kDeveloperSigned:
      return "DeveloperSigned";
    case PackageOrigin::kLineOfBusiness:
      return "LineOfBusiness";
  }
  // Reached for a value outside the enumerators, such as one cast from a number.
  return "Unknown";
}

// An unpackaged process gives an empty value. A process that has a full name but whose package
// cannot be found gives the error of find_user_package, so the two cases stay distinct.
Result<std::optional<Package>, WindowsError> process_package(const ProcessHandle& process) {
  QV_ASSIGN_OR_RETURN(auto full_name, platform::process_package_full_name(process));
  if (!full_name) return std::optional<Package>();
  QV_ASSIGN_OR_RETURN(auto package, find_user_package(*full_name));
  return std::optional<Package>(std::move(package));
}

Result<Package, WindowsError> current_process_package() {
  QV_ASSIGN_OR_RETURN(auto package, process_package(ProcessHandle::current()));
  // Here the caller asks for a package that must exist, so the empty value becomes the kNoPackage
  // error.
  if (!package) return Err(WindowsError::from_hresult(hresult::kNoPackage));
  return std::move(*package);
}

// If neither field can be read, the call still succeeds with two empty texts, and the list
// receives both errors, the name's first.
Result<std::pair<std::string, std::string>, WindowsError> package_name_and_publisher(
    const Package& package, std::vector<WindowsError>* unreadable) {
  QV_ASSIGN_OR_RETURN(auto name, package_id_name(package, unreadable));
  QV_ASSIGN_OR_RETURN(auto publisher, package_id_publisher(package, unreadable));
  return std::make_pair(std::move(name), std::move(publisher));
}

namespace {

// Only the identity object's own failure is returned; a field that cannot
// be read reads as empty, its failure handed to the caller's list.
Result<std::string, WindowsError> id_field(const Package& package, PackageIdField field,
                                           std::vector<WindowsError>* unreadable) {
  QV_ASSIGN_OR_RETURN(auto read, package_id_text(package, field));
  if (read.read_error) {
    // Without a list the error is dropped, and the caller sees the same empty text as for an empty
    // field.
    if (unreadable != nullptr) unreadable->push_back(*read.read_error);
    return std::string();
  }
  return to_valid_utf8(read.text);
}

}  // namespace

Result<std::string, WindowsError> package_id_name(const Package& package,
                                                  std::vector<WindowsError>* unreadable) {
  return id_field(package, PackageIdField::kName, unreadable);
}
Result<std::string, WindowsError> package_id_publisher(const Package& package,
                                                       std::vector<WindowsError>* unreadable) {
  return id_field(package, PackageIdField::kPublisher, unreadable);
}
Result<std::string, WindowsError> package_id_resource_id(const Package& package,
                                                         std::vector<WindowsError>* unreadable) {
  return id_field(package, PackageIdField::kResourceId, unreadable);
}
Result<std::string, WindowsError> package_id_publisher_id(const Package& package,
                                                          std::vector<WindowsError>* unreadable) {
  return id_field(package, PackageIdField::kPublisherId, unreadable);
}
Result<std::string, WindowsError> package_id_full_name(const Package& package,
                                                       std::vector<WindowsError>* unreadable) {
  return id_field(package, PackageIdField::kFullName, unreadable);
}

Result<std::string, WindowsError> package_version_string(const Package& package) {
  QV_ASSIGN_OR_RETURN(auto v, package_id_version(package));
  return fmt::format("{}.{}.{}.{}", v[0], v[1], v[2], v[3]);
}

Result<std::string, WindowsError> msix_package_installed_path(const Package& package) {
  QV_ASSIGN_OR_RETURN(auto path, package_installed_path(package));
  return to_valid_utf8(path);
}

Result<PackageOrigin, WindowsError> msix_package_origin(const Package& package) {
  // No list is passed, so an unreadable full name goes on as empty text and the outcome is
  // whatever the origin lookup says about that.
  QV_ASSIGN_OR_RETURN(auto full_name, package_id_full_name(package));
  QV_ASSIGN_OR_RETURN(auto origin, staged_package_origin(full_name));
  // Checked before the cast so that no unnamed enumerator gets out. The value is unsigned, so a
  // raw -1 from the system arrives as 4294967295 and is refused here as well.
  if (origin > 6) return Err(WindowsError::from_win32(win32::kNotFound));
  return static_cast<PackageOrigin>(origin);
}

}  // namespace qv::platform
