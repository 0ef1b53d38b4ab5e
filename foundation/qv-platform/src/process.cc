/*
 * Turns what the platform back ends read about a process into the bounded, valid UTF-8 text that
 * callers receive. Image paths pass through one length check, whether asked for alone or together
 * with the process identity. The search for alternate locations starts from such a path and
 * rebuilds it under the store folder of each usable package volume, keeping the candidates that
 * exist as regular files. Failures on single volumes are reported beside the results and do not
 * end the search.
 */
#include "qv/platform/process.h"

#include <filesystem>

#include "process_internal.h"
#include "qv/platform/file.h"
#include "qv/platform/machine.h"
#include "qv/platform/path_text.h"
#include "qv/text.h"

namespace qv::platform {

namespace {

// An image path as the system's fixed buffer holds it.
Result<std::string, WindowsError> bounded(const std::string& path) {
  // Cleaned before it is measured, since replacing invalid bytes can change the length; the limit
  // counts UTF-16 units, so a path of exactly kImagePathCapacity units is refused and one unit
  // shorter passes.
  std::string text = to_valid_utf8(path);
  // The terminator shares the fixed buffer with the path.
  if (to_utf16(text).size() + 1 > kImagePathCapacity) {
    return Err(WindowsError::from_win32(win32::kInsufficientBuffer));
  }
  return text;
}

}  // namespace

Result<std::string, WindowsError> process_image_path(const ProcessHandle& process) {
  QV_ASSIGN_OR_RETURN(auto path, system_image_path(process));
  return bounded(path);
}

Result<ProcessImage, WindowsError> process_image(const ProcessHandle& process) {
  QV_ASSIGN_OR_RETURN(auto image, system_process_image(process));
  // A path that is too long fails the whole call, so the identity is not returned without it.
  QV_ASSIGN_OR_RETURN(image.path, bounded(image.path));
  return image;
}

Result<std::string, WindowsError> current_process_image_path() {
  return process_image_path(ProcessHandle::current());
}

// The fallback skips the length check and may be a relative name, or empty when the back end
// cannot read it.
std::string require_current_process_image_path() {
  if (auto p = current_process_image_path()) return *p;
  // No failure path for the caller: fall back to the name the process was
  // started with, which still locates its installation in practice.
  return to_valid_utf8(current_process_start_name());
}

Result<std::optional<std::string>, WindowsError> process_package_full_name(
    const ProcessHandle& process) {
  QV_ASSIGN_OR_RETURN(auto name, system_package_full_name(process));
  if (!name) return std::optional<std::string>();
  return std::optional<std::string>(to_valid_utf8(*name));
}

// Failing to read the image path is an error here; the overload below has no error result and
// reports its failures through `skipped`.
Result<std::vector<std::string>, WindowsError> process_alternate_image_locations(
    const ProcessHandle& process, bool include_own_path, std::vector<SkippedLocation>* skipped) {
  QV_ASSIGN_OR_RETURN(auto image, process_image_path(process));
  return process_alternate_image_locations(process, image, include_own_path, skipped);
}

std::vector<std::string> process_alternate_image_locations(const ProcessHandle& process,
                                                           const std::string& image,
                                                           bool include_own_path,
                                                           std::vector<SkippedLocation>* skipped) {
  auto skip = [skipped](SkippedLocation why) {
    if (skipped != nullptr) skipped->push_back(std::move(why));
  };
  std::vector<std::string> out;
  if (auto name = system_package_full_name(process, image); !name) {
    skip(name.error());
    return out;
  }
  auto volumes = package_volumes();
  if (!volumes) {
    skip(volumes.error());
    return out;
  }
  // Packaged images live under the store's folder, in the system's own
  // separator ("WindowsApps\" on Windows).
  constexpr char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);
  const std::string marker = std::string("WindowsApps") + kSeparator;
  for (const auto& volume : *volumes) {
    if (volume.offline_error) {
      skip(*volume.offline_error);
      continue;
    }
    // Offline without an error is a normal state, so nothing is reported.
    if (volume.offline) continue;
    if (volume.store_path_error) {
      skip(*volume.store_path_error);
      continue;
    }
    std::string store = to_valid_utf8(volume.package_store_path);
    auto at = image.find(marker);
    if (at == std::string::npos) continue;
    // With "/" as separator, image "/a/WindowsApps/Foo/x.exe" leaves "Foo/x.exe", and store
    // "/b/WindowsApps" then gives "/b/WindowsApps/Foo/x.exe".
    std::string rest = image.substr(at + marker.size());
    std::string candidate = store;
    if (candidate.empty() || !is_path_separator(candidate.back())) {
      candidate += kSeparator;
    }
    candidate += rest;
    if (!include_own_path && path_equal(candidate, image)) continue;
    auto exists = regular_file_exists(candidate);
    // Only a failed check is reported; a candidate that is simply absent is dropped silently.
    if (!exists) {
      skip(io_error_from(exists.error()));
      continue;
    }
    if (*exists) out.push_back(std::move(candidate));
  }
  return out;
}

std::string exe_name_from_record(std::string_view record) {
  auto nul = record.find('\0');
  // Cut before cleaning, so stale bytes after the NUL cannot add replacement characters: "init",
  // NUL, 0xFF gives "init".
  if (nul != std::string_view::npos) record = record.substr(0, nul);
  return to_valid_utf8(record);
}

}  // namespace qv::platform
