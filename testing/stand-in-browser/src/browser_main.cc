// The stand-in browser (test-only): starts a native-messaging host the way a
// browser does, as its own child with the browser's standard streams, and
// ends with the host's exit status.
//
//   stand-in-browser HOST [ARG...]
//
// Signed as a browser publisher it passes the host's browser verification;
// copied unsigned (or as the system's command interpreter) it plays the
// other callers the host must refuse or look past.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kUsage =
    "usage: stand-in-browser HOST [ARG...]\n"
    "       stand-in-browser --help\n"
    "Starts the native-messaging host HOST with the arguments ARG as its own\n"
    "child, the way a browser does (ARG: the extension's origin), with this\n"
    "program's standard streams, and ends with the host's exit status.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // The host comes first; an option there is not one this program knows.
  if (argc < 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
    if (argc < 2 || argv[1][0] == '\0')
      std::fputs("stand-in-browser: the host to start is needed\n", stderr);
    else
      std::fprintf(stderr, "stand-in-browser: unknown option \"%s\"\n", argv[1]);
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::vector<char*> args(argv + 1, argv + argc);
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[1], nullptr, nullptr, args.data(), environ) != 0) {
    std::perror("stand-in-browser: cannot start the host");
    return 127;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}
