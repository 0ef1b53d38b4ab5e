// Prepares a machine folder for the stand-in desktop application and prints
// the signed executable to start (test and demo tool). The caller selects
// the same folders in its environment:
//
//   exe=$(stand-in-desktop-install DIR)
//   QV_PLATFORM_STATE_DIR=DIR/machine QV_PLATFORM_PIPE_DIR=DIR/pipes "$exe" --script S
#include <cstdio>
#include <cstring>

#include "qv/stand_in/machine.h"

namespace {

constexpr const char* kUsage =
    "usage: stand-in-desktop-install DIR\n"
    "       stand-in-desktop-install --help\n"
    "Makes DIR a test machine on which the stand-in desktop application passes\n"
    "its clients' checks (DIR/machine its state, DIR/pipes its pipe folder) and\n"
    "prints the installed, signed stand-in-desktop to start there.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // What looks like an option is refused, never taken for a folder.
  const char* why = argc != 2            ? "one folder is needed"
                    : argv[1][0] == '-'  ? "unknown option"
                    : argv[1][0] == '\0' ? "the folder is empty"
                                         : nullptr;
  if (why != nullptr) {
    if (argc == 2 && argv[1][0] == '-')
      std::fprintf(stderr, "stand-in-desktop-install: unknown option \"%s\"\n%s", argv[1], kUsage);
    else
      std::fprintf(stderr, "stand-in-desktop-install: %s\n%s", why, kUsage);
    return 2;
  }
  auto exe = qv::stand_in::install_stand_in(argv[1]);
  if (!exe) {
    std::fprintf(stderr, "stand-in-desktop-install: %s\n", exe.error().c_str());
    return 1;
  }
  std::printf("%s\n", exe->c_str());
  return 0;
}
