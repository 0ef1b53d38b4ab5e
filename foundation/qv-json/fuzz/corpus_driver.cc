// Runs every file of a corpus directory, and a fixed set of mutations of
// each, through the fuzz target. A test: it must finish without a crash, a
// sanitizer report or a broken invariant.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "json_fuzz.h"

namespace {

std::string mutate(const std::string& seed, std::mt19937& rng) {
  static const std::string kPieces[] = {"[",       "]",     "{",    "}",    "\"",
                                        ",",       ":",     "\\",   "\\u",  "\\ud800",
                                        "\\udc00", "0",     "-",    ".",    "e",
                                        "E+",      "1e400", "null", "tru",  "\n",
                                        "\t",      "\x01",  "\xff", "\xc3", "\xe2\x80\xa8",
                                        " "};
  std::string s = seed;
  int edits = 1 + static_cast<int>(rng() % 4);
  for (int k = 0; k < edits; ++k) {
    size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 5) {
      case 0:  // insert a token piece
        s.insert(at, kPieces[rng() % std::size(kPieces)]);
        break;
      case 1:  // delete a run
        if (!s.empty() && at < s.size()) s.erase(at, 1 + rng() % 4);
        break;
      case 2:  // flip a byte
        if (at < s.size()) s[at] = static_cast<char>(s[at] ^ (1u << (rng() % 8)));
        break;
      case 3:  // truncate
        s.resize(at);
        break;
      default:  // repeat a slice (nesting, repeated keys)
        if (at < s.size()) s.insert(at, s.substr(at, 1 + rng() % 16));
        break;
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR [MUTATIONS_PER_FILE]\n", argv[0]);
    return 2;
  }
  int mutations = argc > 2 ? std::atoi(argv[2]) : 3000;
  std::vector<std::string> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Generated extremes.
  seeds.push_back(std::string(100000, '['));
  seeds.push_back(std::string(130, '[') + std::string(130, ']'));
  seeds.push_back("\"" + std::string(1 << 20, 'x') + "\"");
  seeds.push_back("1" + std::string(5000, '0'));

  std::mt19937 rng(1234);
  size_t runs = 0;
  for (const std::string& seed : seeds) {
    qv::json::fuzz::run_one(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
    ++runs;
    if (seed.size() > 4096) continue;  // extremes are run as they are
    for (int i = 0; i < mutations; ++i) {
      std::string m = mutate(seed, rng);
      qv::json::fuzz::run_one(reinterpret_cast<const uint8_t*>(m.data()), m.size());
      ++runs;
    }
  }
  std::printf("%zu inputs from %zu seeds\n", runs, seeds.size());
  return 0;
}
