#include "qv/platform/tls_trust.h"

#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "internal_win.h"
#include "qv/platform/known_folders.h"
#include "trust_files.h"

namespace qv::platform {

namespace {

// The machine's trust folder is ProgramData\Quorvane\trust. ProgramData lets
// every user add folders, so the installer gives both folders a protected
// DACL of their own; a folder or file that anyone but the administrators may
// change, or a link anywhere on the way, is not trusted.
constexpr std::array<std::wstring_view, 2> kTrustFolders = {L"Quorvane", L"trust"};

// Files of the trust folder are small; anything larger is not one of them.
constexpr DWORD kMaxTrustText = 1 << 20;

// Opens one step of the path for reading its contents and its security,
// never through a link. While the handle is held nobody can move or delete
// the object (no delete sharing), so the checked path stays the read path.
internal::Handle open_step(const std::wstring& path, bool folder) {
  const DWORD flags =
      FILE_FLAG_OPEN_REPARSE_POINT | (folder ? FILE_FLAG_BACKUP_SEMANTICS : FILE_ATTRIBUTE_NORMAL);
  internal::Handle h(CreateFileW(path.c_str(), GENERIC_READ | READ_CONTROL,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags,
                                 nullptr));
  if (!h) return h;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h.get(), &info)) return internal::Handle();
  const bool is_folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || is_folder != folder) {
    return internal::Handle();
  }
  return h;
}

bool administered(const internal::Handle& h) {
  auto sd = internal::descriptor_of(h.get(), SE_FILE_OBJECT);
  return sd && internal::only_administrators_change(*sd);
}

}  // namespace

// The machine's root store serves every HTTPS client on Windows.
std::optional<std::string> tls_trust_anchor_file() { return std::nullopt; }

std::optional<std::string> machine_trust_text(std::string_view file_name) {
  if (!internal::plain_trust_file_name(file_name)) return std::nullopt;
  auto base = known_folder(kFolderProgramData);
  if (!base) return std::nullopt;
  std::wstring path = internal::widen(*base);
  std::vector<internal::Handle> held;
  for (std::wstring_view step : kTrustFolders) {
    path += L'\\';
    path += step;
    held.push_back(open_step(path, /*folder=*/true));
    if (!held.back() || !administered(held.back())) return std::nullopt;
  }
  path += L'\\';
  path += internal::widen(file_name);
  internal::Handle file = open_step(path, /*folder=*/false);
  if (!file || !administered(file)) return std::nullopt;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > kMaxTrustText) return std::nullopt;
  std::string text(static_cast<std::size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  if (!text.empty() &&
      (!ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &got, nullptr) ||
       got != text.size())) {
    return std::nullopt;
  }
  return text;
}

}  // namespace qv::platform
