// File: qv/install/internal/registry_value.h
//
// Internal to qv-install (and its tests): the managed-install policy codes of
// the registry's `ManagedInstall` text (also exported from qv/install/policy.h).
//
//   managed_install_code("s");  // kManagedStore
#pragma once

#include <string_view>

namespace qv::install {
namespace internal {

// Policy codes of the `ManagedInstall` text.
inline constexpr int kManagedMsi = 1;         // "1": MSI installations
inline constexpr int kManagedStore = 2;       // "S": Store packages
inline constexpr int kManagedSideloaded = 3;  // "X": other packages not provisioned for all

// The text upper-cased by Unicode rules; "1" -> 1, "S" -> 2, "X" -> 3,
// anything else (the empty text, longer texts) -> 0.
int managed_install_code(std::string_view text);

}  // namespace internal

using internal::kManagedMsi;
using internal::kManagedSideloaded;
using internal::kManagedStore;
using internal::managed_install_code;

}  // namespace qv::install
