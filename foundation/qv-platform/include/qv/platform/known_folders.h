// File: qv/platform/known_folders.h
//
// Windows known folders of this machine.
//
//   auto dir = qv::platform::known_folder(qv::platform::kFolderLocalAppData);
//
// The POSIX back end maps each folder to its XDG or system directory
// (LocalAppData = $XDG_DATA_HOME or ~/.local/share, Profile = home); a test
// may place a folder elsewhere (place_known_folder, emulation.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qv/platform/user_id.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform {

// A KNOWNFOLDERID in its registry form, upper case, without braces.
struct KnownFolderId {
  std::string_view guid;
  friend bool operator==(const KnownFolderId&, const KnownFolderId&) = default;
};

inline constexpr KnownFolderId kFolderLocalAppData{"F1B32785-6FBA-4FCF-9D55-7B8E7F157091"};
inline constexpr KnownFolderId kFolderRoamingAppData{"3EB685DB-65F9-4CF6-A03A-E3EF65729F3D"};
inline constexpr KnownFolderId kFolderProfile{"5E6C858F-0E22-4760-9AFE-EA3317B67173"};
inline constexpr KnownFolderId kFolderSystem{"1AC14E77-02E7-4E5D-B744-2EB1AE5198B7"};
inline constexpr KnownFolderId kFolderWindows{"F38BF404-1D43-42F2-9305-67DE0B28FC23"};
inline constexpr KnownFolderId kFolderProgramFiles{"905E63B6-C1BF-494E-B29C-65B732D3D21A"};
inline constexpr KnownFolderId kFolderProgramData{"62AB5D82-FDC1-4DC3-A9DD-070D1D495D97"};

// The folder's path; HRESULT 0x80070002 (Win32 2) for a folder this machine
// does not know.
Result<std::string, WindowsError> known_folder(KnownFolderId id);

// The home folder of a user (the profile folder of its token). Only this
// process's own user can be asked on Windows; another is Win32 1168.
Result<std::string, WindowsError> user_home_directory(const UserId& user);

}  // namespace qv::platform
