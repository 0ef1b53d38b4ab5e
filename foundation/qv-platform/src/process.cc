#include "qv/windows/process.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "qv/platform/file.h"
#include "qv/platform/machine.h"
#include "qv/platform/path_text.h"
#include "qv/text.h"
#include "qv/windows/text.h"

namespace qv::windows {

namespace {

// An image path as the system's fixed buffer holds it.
Result<std::string, WindowsError> bounded(const std::string& path) {
  std::string text = lossy_utf8(path);
  // The terminator shares the fixed buffer with the path.
  if (utf16_length(text) + 1 > kImagePathCapacity) {
    return Err(WindowsError::from_win32(platform::win32::kInsufficientBuffer));
  }
  return text;
}

Result<std::string, WindowsError> bounded_image_path(const platform::ProcessHandle& h) {
  QV_ASSIGN_OR_RETURN(auto path, platform::process_image_path(h));
  return bounded(path);
}

// The drive letter of a prefix ("C:") that starts `p`, upper-cased; or 0.
char drive_letter(std::string_view p) {
  if (p.size() < 2 || p[1] != ':') return 0;
  const char c = ascii_upper(p[0]);
  return c >= 'A' && c <= 'Z' ? c : 0;
}

std::vector<std::string_view> path_components(std::string_view p, bool& absolute) {
  absolute = !p.empty() && platform::is_path_separator(p.front());
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i <= p.size()) {
    std::size_t j = i;
    while (j < p.size() && !platform::is_path_separator(p[j])) ++j;
    std::string_view part = p.substr(i, j - i);
    if (!part.empty() && part != ".") out.push_back(part);
    i = j + 1;
  }
  return out;
}

}  // namespace

ProcessRightsRequest limited_query_rights(std::uint32_t pid) {
  return ProcessRightsRequest{pid, {kProcessQueryLimitedInformation}};
}

WinProcess WinProcess::current() { return WinProcess(platform::ProcessHandle::current()); }

Result<WinProcess, WindowsError> WinProcess::open(std::uint32_t pid, std::uint32_t access) {
  QV_ASSIGN_OR_RETURN(auto h, platform::ProcessHandle::open(pid, access));
  return WinProcess(std::move(h));
}

Result<WinProcess, WindowsError> WinProcess::open_with_rights(ProcessRightsRequest request) {
  std::uint32_t access = 0;
  for (auto r : request.rights) access |= r;
  return open(request.pid, access);
}

Result<std::uint32_t, WindowsError> WinProcess::session_id() const {
  return platform::process_session_id(handle_);
}

Result<std::string, WindowsError> WinProcess::image_path() const {
  return bounded_image_path(handle_);
}

Result<platform::ProcessImage, WindowsError> WinProcess::image() const {
  QV_ASSIGN_OR_RETURN(auto image, platform::process_image(handle_));
  QV_ASSIGN_OR_RETURN(image.path, bounded(image.path));
  return image;
}

Result<std::vector<std::string>, WindowsError> WinProcess::alternate_image_locations(
    bool include_own_path, std::vector<SkippedLocation>* skipped) const {
  QV_ASSIGN_OR_RETURN(auto image, image_path());
  return alternate_image_locations(image, include_own_path, skipped);
}

std::vector<std::string> WinProcess::alternate_image_locations(
    const std::string& image, bool include_own_path, std::vector<SkippedLocation>* skipped) const {
  auto skip = [skipped](SkippedLocation why) {
    if (skipped != nullptr) skipped->push_back(std::move(why));
  };
  std::vector<std::string> out;
  if (auto name = platform::process_package_full_name(handle_, image); !name) {
    skip(name.error());
    return out;
  }
  auto volumes = platform::package_volumes();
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
    if (volume.offline) continue;
    if (volume.store_path_error) {
      skip(*volume.store_path_error);
      continue;
    }
    std::string store = lossy_utf8(volume.package_store_path);
    auto at = image.find(marker);
    if (at == std::string::npos) continue;
    std::string rest = image.substr(at + marker.size());
    std::string candidate = store;
    if (candidate.empty() || !platform::is_path_separator(candidate.back())) {
      candidate += kSeparator;
    }
    candidate += rest;
    if (!include_own_path && path_equal(candidate, image)) continue;
    auto exists = platform::regular_file_exists(candidate);
    if (!exists) {
      skip(platform::io_error_from(exists.error()));
      continue;
    }
    if (*exists) out.push_back(std::move(candidate));
  }
  return out;
}

Result<std::optional<std::string>, WindowsError> process_package_full_name(
    const WinProcess& process) {
  QV_ASSIGN_OR_RETURN(auto name, platform::process_package_full_name(process.handle()));
  if (!name) return std::optional<std::string>();
  return std::optional<std::string>(lossy_utf8(*name));
}

Result<std::uint32_t, WindowsError> session_id_of_pid(std::uint32_t pid) {
  return platform::process_session_id(pid);
}

Result<std::string, WindowsError> current_process_image_path() {
  return bounded_image_path(platform::ProcessHandle::current());
}

std::string require_current_process_image_path() {
  if (auto p = current_process_image_path()) return *p;
  // No failure path for the caller: fall back to the name the process was
  // started with, which still locates its installation in practice.
  return lossy_utf8(platform::current_process_start_name());
}

namespace {

ProcessEntry to_entry(const platform::ProcessEntry& e) {
  ProcessEntry out;
  out.process_id = e.process_id;
  out.parent_process_id = e.parent_process_id;
  std::size_t n = std::min(e.exe_name.size(), out.exe_file.size() - 1);
  std::copy_n(e.exe_name.data(), n, out.exe_file.data());
  return out;
}

}  // namespace

std::optional<ProcessEntry> process_snapshot_next(ProcessListCursor& cursor) {
  if (!cursor.started_) {
    auto list = cursor.exe_name_ ? platform::process_list_named(*cursor.exe_name_)
                                 : platform::process_list();
    if (!list) {
      cursor.failure_ = list.error();
      return std::nullopt;
    }
    if (list->empty()) return std::nullopt;
    cursor.snapshot_ = std::move(*list);
    cursor.started_ = true;
    cursor.next_ = 0;
  }
  if (cursor.next_ >= cursor.snapshot_.size()) return std::nullopt;
  return to_entry(cursor.snapshot_[cursor.next_++]);
}

Result<std::optional<ProcessEntry>, WindowsError> process_snapshot_entry(std::uint32_t pid) {
  QV_ASSIGN_OR_RETURN(auto entry, platform::process_entry(pid));
  if (!entry) return std::optional<ProcessEntry>();
  return std::optional<ProcessEntry>(to_entry(*entry));
}

std::string process_entry_exe_name(const ProcessEntry& entry) {
  std::string_view raw(entry.exe_file.data(), entry.exe_file.size());
  auto nul = raw.find('\0');
  if (nul != std::string_view::npos) raw = raw.substr(0, nul);
  return lossy_utf8(raw);
}

bool path_equal(std::string_view a, std::string_view b) {
  // "C:" and "c:" name one drive: only its letter is compared without
  // regard to case, the rest component by component.
  const char drive = drive_letter(a);
  if (drive != drive_letter(b)) return false;
  if (drive != 0) {
    a.remove_prefix(2);
    b.remove_prefix(2);
  }
  bool abs_a = false, abs_b = false;
  auto ca = path_components(a, abs_a);
  auto cb = path_components(b, abs_b);
  return abs_a == abs_b && ca == cb;
}

}  // namespace qv::windows
