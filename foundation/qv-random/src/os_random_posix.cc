#include "src/os_random.h"

#include <sys/random.h>

#include <cerrno>

namespace qv::random {

bool os_fill_random(std::span<std::uint8_t> out) noexcept {
  std::size_t done = 0;
  while (done < out.size()) {
    // Blocks only until the kernel pool is first initialised.
    ssize_t got = ::getrandom(out.data() + done, out.size() - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace qv::random
