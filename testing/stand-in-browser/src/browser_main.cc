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
#include <vector>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: stand-in-browser HOST [ARG...]\n");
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
