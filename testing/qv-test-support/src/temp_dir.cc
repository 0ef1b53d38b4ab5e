#include "qv/testing/temp_dir.h"

#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qv::testing {

TempDir::TempDir() {
  namespace fs = std::filesystem;
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = fs::temp_directory_path() / ("qv-test-" + std::to_string(random()));
    std::error_code ec;
    if (!fs::create_directory(candidate, ec)) continue;  // taken, or not made
    fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace);
    // Without "..", "." or links, as the system names the files in it.
    path_ = fs::canonical(candidate, ec);
    if (ec) path_ = candidate;
    return;
  }
  throw std::runtime_error("no temporary folder could be made");
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace qv::testing
