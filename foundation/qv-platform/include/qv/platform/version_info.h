// File: qv/platform/version_info.h
//
// The version resource of an executable file: its fixed file information,
// its translation table and its string tables, as the version calls of
// Windows give them. Its texts and versions are read through
// qv/windows/version.h.
//
//   qv::platform::VersionBlock block;
//   block.strings["040904b0\\ProductName"] = "Quorvane";
//
// The POSIX back end keeps a file's version resource in a side file
// `<file>.verinfo` that tests write (emulation.h).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qv/platform/windows_error.h"

namespace qv::platform {

// The reasons Windows gives for a version resource it cannot find.
inline constexpr std::uint32_t kResourceDataNotFound = 1812;  // the file has no resources
inline constexpr std::uint32_t kResourceTypeNotFound = 1813;  // none of them is one

struct FixedFileInfo {
  std::uint32_t file_version_ms = 0, file_version_ls = 0;
  std::uint32_t product_version_ms = 0, product_version_ls = 0;
  friend bool operator==(const FixedFileInfo&, const FixedFileInfo&) = default;
};

struct Translation {
  std::uint16_t language = 0;
  std::uint16_t code_page = 0;
  friend bool operator==(const Translation&, const Translation&) = default;
};

struct VersionBlock {
  std::optional<FixedFileInfo> fixed;
  std::optional<std::vector<Translation>> translations;  // nullopt: no translation table
  // "llllcccc\Key" (language and code page as lower-case hex) -> text
  std::map<std::string, std::string> strings;
  friend bool operator==(const VersionBlock&, const VersionBlock&) = default;
};

}  // namespace qv::platform
