#include "qv/check.h"

#include <cstdio>
#include <cstdlib>

namespace qv::internal {

void dcheck_failed(const char* condition, const char* file, int line) noexcept {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}

}  // namespace qv::internal
