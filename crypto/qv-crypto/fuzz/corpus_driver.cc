// Runs every corpus file, and a fixed set of mutations of each, through the
// key-record fuzz target. A test: it must end without a crash, a sanitizer
// report or a broken invariant.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "key_records_fuzz.h"

namespace {

// Applies one to four random edits to a copy of the seed: insert a piece, erase up to four bytes,
// flip one bit, or truncate.
std::string mutate(const std::string& seed, std::mt19937& rng) {
  static const std::string kPieces[] = {"[", "]", "{", "}", "\"", ",", ":", "\\", "\\u", "null", "0",
                                        "-1", "1.0", "\"mp\"", "\"AQ==\"", "\"+/\"", "\"A256GCM\"",
                                        "{\"oct\":null}", "\"kid\":", "\"data\":", "\xff", " "};
  std::string s = seed;
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int k = 0; k < edits; ++k) {
    // The position may equal the size, which lets an insert append; erase and flip have no byte
    // there and do nothing.
    const size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 4) {
      case 0: s.insert(at, kPieces[rng() % std::size(kPieces)]); break;
      case 1: if (at < s.size()) s.erase(at, 1 + rng() % 4); break;
      case 2: if (at < s.size()) s[at] = static_cast<char>(s[at] ^ (1u << (rng() % 8))); break;
      // Cuts the text at the chosen position; position 0 leaves an empty input.
      default: s.resize(at); break;
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> seeds;
  for (int d = 1; d < argc; ++d) {
    for (const auto& entry : std::filesystem::directory_iterator(argv[d])) {
      std::ifstream in(entry.path(), std::ios::binary);
      seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  // An empty corpus must fail, or a wrong directory would look like a passing test.
  if (seeds.empty()) {
    std::fprintf(stderr, "no seeds\n");
    return 2;
  }
  // The constant seed makes a run repeatable as long as the seeds load in the same order.
  std::mt19937 rng(20);
  size_t runs = 0;
  for (const std::string& seed : seeds) {
    qv::crypto::fuzz::run_one(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size());
    for (int i = 0; i < 2000; ++i, ++runs) {
      const std::string m = mutate(seed, rng);
      qv::crypto::fuzz::run_one(reinterpret_cast<const std::uint8_t*>(m.data()), m.size());
    }
  }
  // runs counts only mutations, so three seeds print 3 * 2000 + 3 = 6003.
  std::printf("%zu inputs\n", runs + seeds.size());
  return 0;
}
