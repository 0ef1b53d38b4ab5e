#include "qv/install/internal/paths.h"

#include <system_error>

namespace qv::install::internal {

std::filesystem::path nearest_existing_folder(const std::filesystem::path& path) {
  std::filesystem::path p = path;
  while (true) {
    std::error_code ec;
    if (std::filesystem::is_directory(p, ec)) return p;
    if (!p.has_relative_path() || p.parent_path() == p) return p;
    std::filesystem::path parent = p.parent_path();
    if (parent.empty()) return p;
    p = std::move(parent);
  }
}

bool same_path_text_ascii_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

}  // namespace qv::install::internal
