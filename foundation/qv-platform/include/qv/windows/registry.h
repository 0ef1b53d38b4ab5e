// File: qv/windows/registry.h
//
// Registry trees: open a key, copy a key tree to another place, delete a key
// tree. Failures are I/O errors carrying the Windows error code.
//
//   using qv::platform::RegistryKey; using qv::platform::RegistryHive;
//   auto hkcu = RegistryKey::root(RegistryHive::kCurrentUser);
//   auto st = qv::windows::copy_registry_tree(hkcu, R"(Software\Old)", std::nullopt,
//                                             hkcu, R"(Software\New)");
//   (void)qv::windows::delete_registry_tree(hkcu, R"(Software\Old)");
#pragma once

#include <optional>
#include <string_view>

#include "qv/io_error.h"
#include "qv/platform/registry.h"
#include "qv/result.h"

namespace qv::windows {

// The key, nullopt when it does not exist.
Result<std::optional<platform::RegistryKey>, IoError> open_registry_key(
    const platform::RegistryKey& root, std::string_view subkey);

// Copies the source key (or its subkey `child`) into the destination key,
// created when missing; a missing source is NotFound "registry key not found".
Status<IoError> copy_registry_tree(const platform::RegistryKey& source_root,
                                   std::string_view source_subkey,
                                   std::optional<std::string_view> child,
                                   const platform::RegistryKey& destination_root,
                                   std::string_view destination_subkey);

// Deletes the key and its subtree ("" clears `root` itself); an absent tree
// counts as deleted.
Status<IoError> delete_registry_tree(const platform::RegistryKey& root, std::string_view subkey);

}  // namespace qv::windows
