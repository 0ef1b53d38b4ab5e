// The call stack of a failure, resolved when the failure is made.
#include <execinfo.h>

#include <cstdlib>

#include "qv/browser_support/errors.h"

namespace qv::browser_support {

Backtrace Backtrace::capture() {
  void* frames[64];
  const int n = ::backtrace(frames, 64);
  Backtrace out;
  char** names = ::backtrace_symbols(frames, n);
  // Frame 0 is this function.
  for (int i = 1; i < n; ++i) out.frames.emplace_back(names != nullptr ? names[i] : "?");
  std::free(names);
  return out;
}

}  // namespace qv::browser_support
