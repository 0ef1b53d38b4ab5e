// The log tests' folders (qv/testing/temp_dir.h) and their files' texts.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "qv/testing/temp_dir.h"

namespace qv::log::testing {

using qv::testing::TempDir;

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

}  // namespace qv::log::testing
