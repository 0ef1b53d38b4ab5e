// Runs every file of the corpus directories, and a fixed set of mutations of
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

#include "item_fuzz.h"

namespace {

std::string mutate(const std::string& seed, std::mt19937& rng) {
  static const std::string kPieces[] = {
      "[", "]", "{", "}", "\"", ",", ":", "\\", "\\u", "\\ud800", "\\udc00", "0", "-", ".", "e",
      "E+", "1e400", "null", "tru", "\n", "\t", "\x01", "\xff", "\xc3", "\xe2\x80\xa8", " ",
      // Item document keys and values.
      "\"v\":", "\"k\":\"latlong\",", "\"n\":\"x\",", "{}", "[]", "\"\"", "18446744073709551615",
      "-9223372036854775808", "1.5", "\"+12\"", "\"AAAA\"", "\"AAAAAAAAAAAAAAAA\"",
      "{\"yes\":null}"};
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
    std::fprintf(stderr, "usage: %s CORPUS_DIR...\n", argv[0]);
    return 2;
  }
  // Item documents are larger than the engine's seeds; fewer mutations each.
  const int mutations = 3000;
  std::vector<std::string> seeds;
  for (int d = 1; d < argc; ++d) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[d])) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  // Generated extremes: deep nesting inside a document, long arrays.
  seeds.push_back("{\"sections\":" + std::string(126, '[') + std::string(126, ']') + "}");
  std::string many = "{\"passwordHistory\":[";
  for (int i = 0; i < 5000; ++i) many += "{\"value\":\"p\",\"time\":1},";
  many += "7]}";
  seeds.push_back(many);

  std::mt19937 rng(1234);
  size_t runs = 0;
  for (const std::string& seed : seeds) {
    qv::model_item::fuzz::run_one(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
    ++runs;
    if (seed.size() > 8192) continue;  // extremes are run as they are
    for (int i = 0; i < mutations; ++i) {
      std::string m = mutate(seed, rng);
      qv::model_item::fuzz::run_one(reinterpret_cast<const uint8_t*>(m.data()), m.size());
      ++runs;
    }
  }
  std::printf("%zu inputs from %zu seeds\n", runs, seeds.size());
  return 0;
}
