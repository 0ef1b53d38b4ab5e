#include "src/local_offset.h"

#include <time.h>

#include <limits>

namespace qv::time {

std::optional<std::int64_t> os_local_utc_offset(std::int64_t secs) noexcept {
  if (secs < std::numeric_limits<time_t>::min() || secs > std::numeric_limits<time_t>::max())
    return std::nullopt;
  // localtime_r need not look at TZ again; tzset makes a changed zone count.
  ::tzset();
  const time_t t = static_cast<time_t>(secs);
  struct tm local {};
  if (::localtime_r(&t, &local) == nullptr) return std::nullopt;
  return static_cast<std::int64_t>(local.tm_gmtoff);
}

}  // namespace qv::time
