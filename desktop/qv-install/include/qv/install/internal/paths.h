// Internal to qv-install (and its tests): folder look-ups of the installation kinds.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace qv::install::internal {

// `path` itself when it is a folder (links followed), else its nearest
// parent that is; the root-most path reached when none is.
std::filesystem::path nearest_existing_folder(const std::filesystem::path& path);

// Equal length and equal after folding ASCII A-Z to a-z; nothing else folded.
bool same_path_text_ascii_ci(std::string_view a, std::string_view b);

}  // namespace qv::install::internal
