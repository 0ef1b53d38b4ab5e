// Prepares a machine folder for the stand-in desktop application and prints
// the signed executable to start (test and demo tool). The caller selects
// the same folders in its environment:
//
//   exe=$(stand-in-desktop-install DIR)
//   QV_PLATFORM_STATE_DIR=DIR/machine QV_PLATFORM_PIPE_DIR=DIR/pipes "$exe" --script S
#include <cstdio>

#include "qv/stand_in/machine.h"

int main(int argc, char** argv) {
  // What looks like an option is refused, never taken for a folder.
  if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
    std::fprintf(stderr, "usage: stand-in-desktop-install DIR\n");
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
