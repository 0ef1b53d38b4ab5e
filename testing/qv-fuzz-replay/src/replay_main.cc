// Replays fuzz inputs through a target's LLVMFuzzerTestOneInput: every file
// of the folders (or files) given, then a fixed number of deterministic
// mutations of each, so that CTest keeps a fixed crash fixed and still
// wanders a little off the corpus. A crash, a sanitizer report or a broken
// invariant (the target aborts) fails the run.
//
//   NAME-replay CORPUS_DIR... [--mutations N]
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::string mutate(const std::string& seed, std::mt19937& rng) {
  std::string s = seed;
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int k = 0; k < edits; ++k) {
    const std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 5) {
      case 0:  // insert a byte
        s.insert(at, 1, static_cast<char>(rng()));
        break;
      case 1:  // delete a run
        if (at < s.size()) s.erase(at, 1 + rng() % 8);
        break;
      case 2:  // flip a bit
        if (at < s.size()) s[at] = static_cast<char>(s[at] ^ (1u << (rng() % 8)));
        break;
      case 3:  // truncate
        s.resize(at);
        break;
      default:  // repeat a slice
        if (at < s.size()) s.insert(at, s.substr(at, 1 + rng() % 32));
        break;
    }
  }
  return s;
}

void run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

}  // namespace

int main(int argc, char** argv) {
  int mutations = 200;
  std::vector<std::string> seeds;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--mutations") == 0 && i + 1 < argc) {
      mutations = std::atoi(argv[++i]);
      continue;
    }
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(argv[i])) {
      for (const auto& entry : std::filesystem::directory_iterator(argv[i]))
        if (entry.is_regular_file()) files.push_back(entry.path());
    } else {
      files.emplace_back(argv[i]);
    }
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "cannot read %s\n", f.c_str());
        return 2;
      }
      seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  if (seeds.empty()) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR... [--mutations N]\n", argv[0]);
    return 2;
  }
  std::mt19937 rng(12345);
  for (const auto& seed : seeds) run(seed);
  for (const auto& seed : seeds)
    for (int m = 0; m < mutations; ++m) run(mutate(seed, rng));
  std::printf("replayed %zu inputs and %zu mutations\n", seeds.size(),
              seeds.size() * static_cast<std::size_t>(mutations));
  return 0;
}
