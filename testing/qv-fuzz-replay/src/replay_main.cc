// Replays fuzz inputs through a target's LLVMFuzzerTestOneInput: every file
// of the folders (with their subfolders) or files given, then a fixed number
// of deterministic mutations of each, so that CTest keeps a fixed crash fixed
// and still wanders a little off the corpus. A crash, a sanitizer report or a
// broken invariant (the target aborts) fails the run.
//
//   NAME-replay CORPUS_DIR... [--mutations N] [--dict FILE]
//
// --dict names a libFuzzer dictionary (lines `"token"` or `name="token"`,
// with \\, \" and \xNN escapes; `#` starts a comment): mutations also insert
// its tokens, as libFuzzer does with -dict. A target may also define
//
//   extern "C" void QvFuzzGeneratedInputs(void (*add)(const uint8_t*, size_t));
//
// to add inputs made by code, too large or too regular to keep as files;
// they are replayed, and mutated when no larger than kMutatedAtMost, like
// the files.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) void QvFuzzGeneratedInputs(void (*add)(const std::uint8_t*,
                                                                        std::size_t));

namespace {

// Larger generated inputs (deep nesting, long strings) are replayed as made.
constexpr std::size_t kMutatedAtMost = 8192;

std::vector<std::string> g_generated;

void add_generated(const std::uint8_t* data, std::size_t size) {
  g_generated.emplace_back(reinterpret_cast<const char*>(data), size);
}

// The tokens of a libFuzzer dictionary file, or none when it cannot be read
// or a line is not a token.
std::optional<std::vector<std::string>> read_dictionary(const char* path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::vector<std::string> tokens;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    const std::size_t open = line.find('"');
    const std::size_t close = line.rfind('"');
    if (open == std::string::npos || close <= open) return std::nullopt;
    std::string token;
    for (std::size_t i = open + 1; i < close; ++i) {
      if (line[i] != '\\') {
        token += line[i];
        continue;
      }
      if (++i >= close) return std::nullopt;
      if (line[i] == 'x') {
        if (i + 2 >= close) return std::nullopt;
        token += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        token += line[i];  // \\ or \"
      }
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

std::string mutate(const std::string& seed, const std::vector<std::string>& dictionary,
                   std::mt19937& rng) {
  std::string s = seed;
  const int edits = 1 + static_cast<int>(rng() % 4);
  // Inserting a dictionary token is a sixth kind of edit, with a dictionary.
  const unsigned kinds = dictionary.empty() ? 5 : 6;
  for (int k = 0; k < edits; ++k) {
    const std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % kinds) {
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
      case 4:  // repeat a slice
        if (at < s.size()) s.insert(at, s.substr(at, 1 + rng() % 32));
        break;
      default:  // insert a token of the dictionary
        s.insert(at, dictionary[rng() % dictionary.size()]);
        break;
    }
  }
  return s;
}

void run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

}  // namespace

// The usage, for a program named `name`.
static std::string usage(const std::string& name) {
  return "usage: " + name + " CORPUS_DIR... [--mutations N] [--dict FILE]\n" +  //
         "       " + name + " --help\n" +
         "Runs the fuzz target over every file of the folders or files given, then\n"
         "over N deterministic mutations of each (default 200), inserting the\n"
         "tokens of the libFuzzer dictionary FILE too.\n";
}

int main(int argc, char** argv) {
  int mutations = 200;
  std::vector<std::string> dictionary;
  std::vector<std::string> seeds;
  const std::string name = std::filesystem::path(argv[0]).filename().string();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(usage(name).c_str(), stdout);
      return 0;
    }
    if (argv[i][0] == '-' && std::strcmp(argv[i], "--mutations") != 0 &&
        std::strcmp(argv[i], "--dict") != 0) {
      std::fprintf(stderr, "%s: unknown option \"%s\"\n%s", name.c_str(), argv[i],
                   usage(name).c_str());
      return 2;
    }
    if (std::strcmp(argv[i], "--mutations") == 0 && i + 1 < argc) {
      mutations = std::atoi(argv[++i]);
      continue;
    }
    if (std::strcmp(argv[i], "--dict") == 0 && i + 1 < argc) {
      auto tokens = read_dictionary(argv[++i]);
      if (!tokens) {
        std::fprintf(stderr, "cannot read the dictionary %s\n", argv[i]);
        return 2;
      }
      dictionary = std::move(*tokens);
      continue;
    }
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(argv[i])) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[i]))
        if (entry.is_regular_file()) files.push_back(entry.path());
      std::sort(files.begin(), files.end());  // the same order, so the same mutations
    } else {
      files.emplace_back(argv[i]);
    }
    for (const auto& f : files) {
      errno = 0;
      std::ifstream in(f, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", name.c_str(), f.c_str(),
                     std::strerror(errno != 0 ? errno : ENOENT));
        return 2;
      }
      seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  if (QvFuzzGeneratedInputs) QvFuzzGeneratedInputs(&add_generated);
  if (seeds.empty() && g_generated.empty()) {
    std::fprintf(stderr, "%s: no inputs given\n%s", name.c_str(), usage(name).c_str());
    return 2;
  }
  std::mt19937 rng(12345);
  for (const auto& seed : seeds) run(seed);
  for (const auto& input : g_generated) run(input);
  std::size_t mutated = 0;
  for (const auto& seed : seeds) {
    for (int m = 0; m < mutations; ++m) run(mutate(seed, dictionary, rng));
    mutated += static_cast<std::size_t>(mutations);
  }
  for (const auto& input : g_generated) {
    if (input.size() > kMutatedAtMost) continue;
    for (int m = 0; m < mutations; ++m) run(mutate(input, dictionary, rng));
    mutated += static_cast<std::size_t>(mutations);
  }
  std::printf("replayed %zu inputs and %zu mutations\n", seeds.size() + g_generated.size(),
              mutated);
  return 0;
}
