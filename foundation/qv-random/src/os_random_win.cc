#include "src/os_random.h"

#include <windows.h>
// windows.h first: the CNG declarations build on it.
#include <bcrypt.h>

#include <algorithm>

namespace qv::random {

// The system's preferred generator, in pieces a ULONG can count.
bool os_fill_random(std::span<std::uint8_t> out) noexcept {
  std::size_t done = 0;
  while (done < out.size()) {
    const ULONG n = static_cast<ULONG>(std::min<std::size_t>(out.size() - done, 1u << 30));
    if (BCryptGenRandom(nullptr, out.data() + done, n, BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0) {
      return false;
    }
    done += n;
  }
  return true;
}

}  // namespace qv::random
