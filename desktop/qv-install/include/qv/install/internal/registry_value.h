// File: qv/install/internal/registry_value.h
//
// Internal to qv-install (and its tests): decoding of raw registry value data
// as the registry readers accept it, and the managed-install policy codes
// (also exported from qv/install/policy.h). Errors are Windows error numbers.
//
//   decode_registry_dword(kRegDwordBigEndian, {0, 0, 0, 1});  // 1
//   decode_registry_string(kRegMultiSz, utf16le("a\0b\0\0"));   // "a\nb"
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "qv/result.h"

namespace qv::install {
namespace internal {

inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegDwordBigEndian = 5;
inline constexpr std::uint32_t kRegMultiSz = 7;
inline constexpr std::uint32_t kRegQword = 11;

inline constexpr std::uint32_t kErrorInvalidData = 13;
inline constexpr std::uint32_t kErrorBadFileType = 222;

// REG_DWORD (little-endian) or REG_DWORD_BIG_ENDIAN of exactly 4 bytes.
// Another length: ERROR_INVALID_DATA; another type: ERROR_BAD_FILE_TYPE.
Result<std::uint32_t, std::uint32_t> decode_registry_dword(std::uint32_t type,
                                                           std::span<const std::uint8_t> data);

// REG_SZ, REG_EXPAND_SZ (not expanded) or REG_MULTI_SZ as UTF-8: UTF-16LE with
// invalid units replaced by U+FFFD, an odd last byte dropped, trailing NULs
// removed, and in REG_MULTI_SZ every other NUL turned into a line feed.
// Another type: ERROR_BAD_FILE_TYPE.
Result<std::string, std::uint32_t> decode_registry_string(std::uint32_t type,
                                                          std::span<const std::uint8_t> data);

// Policy codes of the `ManagedInstall` text.
inline constexpr int kManagedMsi = 1;         // "1": MSI installations
inline constexpr int kManagedStore = 2;       // "S": Store packages
inline constexpr int kManagedSideloaded = 3;  // "X": other packages not provisioned for all

// The text upper-cased by Unicode rules; "1" -> 1, "S" -> 2, "X" -> 3,
// anything else (the empty text, longer texts) -> 0.
int managed_install_code(std::string_view text);

// UTF-16 code units to UTF-8, unpaired surrogates replaced by U+FFFD.
std::string utf16_to_utf8_lossy(std::span<const char16_t> units);

}  // namespace internal

using internal::kManagedMsi;
using internal::kManagedSideloaded;
using internal::kManagedStore;
using internal::managed_install_code;

}  // namespace qv::install
