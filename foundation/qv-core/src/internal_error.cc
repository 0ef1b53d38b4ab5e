#include "qv/internal_error.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace qv {
namespace {
std::atomic<InternalErrorHook> g_hook{nullptr};
}  // namespace

void internal_error(std::string_view message) noexcept {
  std::fprintf(stderr, "internal error: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  if (InternalErrorHook hook = g_hook.load()) hook(message);
  std::abort();
}

void set_internal_error_hook(InternalErrorHook hook) noexcept { g_hook.store(hook); }

}  // namespace qv
