// The stand-in browser for Windows (test-only): starts a native-messaging
// host the way a browser does, as its own child with the browser's standard
// handles, and ends with the host's exit code.
//
//   stand-in-browser HOST [ARG...]
//
// Signed as a browser publisher it passes the host's browser verification.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// One argument quoted for the command line the child's runtime splits.
std::wstring quoted(const wchar_t* arg) {
  std::wstring out = L"\"";
  std::size_t slashes = 0;
  for (const wchar_t* p = arg; *p != L'\0'; ++p) {
    if (*p == L'\\') {
      ++slashes;
      continue;
    }
    if (*p == L'"')
      out.append(slashes * 2 + 1, L'\\');
    else
      out.append(slashes, L'\\');
    slashes = 0;
    out.push_back(*p);
  }
  out.append(slashes * 2, L'\\');
  return out + L"\"";
}

constexpr const char* kUsage =
    "usage: stand-in-browser HOST [ARG...]\n"
    "       stand-in-browser --help\n"
    "Starts the native-messaging host HOST with the arguments ARG as its own\n"
    "child, the way a browser does (ARG: the extension's origin), with this\n"
    "program's standard streams, and ends with the host's exit status.\n";

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && (std::wcscmp(argv[1], L"--help") == 0 || std::wcscmp(argv[1], L"-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // The host comes first; an option there is not one this program knows.
  if (argc < 2 || argv[1][0] == L'-' || argv[1][0] == L'\0') {
    if (argc < 2 || argv[1][0] == L'\0')
      std::fputs("stand-in-browser: the host to start is needed\n", stderr);
    else
      std::fprintf(stderr, "stand-in-browser: unknown option \"%ls\"\n", argv[1]);
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::wstring command;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command.push_back(L' ');
    command += quoted(argv[i]);
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child{};
  if (!CreateProcessW(argv[1], command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                      &child)) {
    std::fprintf(stderr, "stand-in-browser: cannot start the host: %lu\n", GetLastError());
    return 127;
  }
  CloseHandle(child.hThread);
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hProcess);
  return static_cast<int>(code);
}
