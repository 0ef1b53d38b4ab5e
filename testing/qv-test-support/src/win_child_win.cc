#include <windows.h>

#include <utility>

#include "qv/testing/win_child.h"

namespace qv::testing {
namespace {

std::wstring wide(std::string_view utf8) {
  std::wstring out(utf8.size(), L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                    out.data(), static_cast<int>(out.size()));
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

}  // namespace

std::wstring quoted_argument(std::wstring_view arg) {
  std::wstring out = L"\"";
  std::size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out.push_back(c);
  }
  out.append(slashes * 2, L'\\');
  return out + L"\"";
}

std::optional<WinChild> WinChild::start(const std::wstring& command_line,
                                        const std::vector<std::string>& env, bool error_to_output) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
  if (!CreatePipe(&in_read, &in_write, &inherit, 0)) return std::nullopt;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0)) {
    CloseHandle(in_read);
    CloseHandle(in_write);
    return std::nullopt;
  }
  SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  std::wstring block;
  if (!env.empty()) {
    wchar_t* own = GetEnvironmentStringsW();
    for (const wchar_t* p = own; *p != L'\0'; p += wcslen(p) + 1) block.append(p).push_back(L'\0');
    FreeEnvironmentStringsW(own);
    for (const std::string& e : env) block.append(wide(e)).push_back(L'\0');
    block.push_back(L'\0');
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in_read;
  si.hStdOutput = out_write;
  si.hStdError = error_to_output ? out_write : GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  std::wstring line = command_line;
  const BOOL ok =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                     block.empty() ? nullptr : block.data(), nullptr, &si, &pi);
  CloseHandle(in_read);
  CloseHandle(out_write);
  if (!ok) {
    CloseHandle(in_write);
    CloseHandle(out_read);
    return std::nullopt;
  }
  CloseHandle(pi.hThread);
  return WinChild(pi.hProcess, in_write, out_read);
}

WinChild::WinChild(WinChild&& o) noexcept
    : process_(std::exchange(o.process_, nullptr)),
      in_(std::exchange(o.in_, nullptr)),
      out_(std::exchange(o.out_, nullptr)) {}

WinChild::~WinChild() {
  close_input();
  if (process_) {
    if (WaitForSingleObject(process_, 20000) != WAIT_OBJECT_0) kill();
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
  }
  if (out_) CloseHandle(out_);
}

bool WinChild::write(std::string_view bytes) {
  std::lock_guard lock(in_mu_);
  while (in_ && !bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(in_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
      return false;
    bytes.remove_prefix(written);
  }
  return in_ != nullptr;
}

void WinChild::close_input() {
  std::lock_guard lock(in_mu_);
  if (in_) CloseHandle(std::exchange(in_, nullptr));
}

std::optional<std::string> WinChild::read_line() {
  std::string seen;
  char c = 0;
  DWORD n = 0;
  while (ReadFile(out_, &c, 1, &n, nullptr) && n == 1) {
    if (c == '\n') {
      if (!seen.empty() && seen.back() == '\r') seen.pop_back();
      return seen;
    }
    seen.push_back(c);
  }
  return std::nullopt;
}

bool WinChild::read_exact(void* data, std::size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    DWORD n = 0;
    if (!ReadFile(out_, p, static_cast<DWORD>(size), &n, nullptr) || n == 0) return false;
    p += n;
    size -= n;
  }
  return true;
}

std::optional<int> WinChild::wait_exit(std::chrono::milliseconds timeout) {
  if (WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
    return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return static_cast<int>(code);
}

void WinChild::kill() { TerminateProcess(process_, 99); }

}  // namespace qv::testing
