#include "src/local_offset.h"

#include <time.h>

namespace qv::time {

// The C runtime's zone: TZ when set, else the system's. Its calendar starts
// in 1970; earlier instants take the zone's standard offset.
std::optional<std::int64_t> os_local_utc_offset(std::int64_t secs) noexcept {
  _tzset();
  if (secs < 0) {
    // The runtime's standard offset, in seconds west of UTC.
    return -static_cast<std::int64_t>(_timezone);
  }
  const __time64_t t = static_cast<__time64_t>(secs);
  struct tm local {
  }, utc{};
  if (_localtime64_s(&local, &t) != 0 || _gmtime64_s(&utc, &t) != 0) return std::nullopt;
  // Local minus UTC, both read back through the same calendar.
  utc.tm_isdst = local.tm_isdst;
  const __time64_t as_local = _mktime64(&local);
  const __time64_t as_utc = _mktime64(&utc);
  if (as_local == -1 || as_utc == -1) return std::nullopt;
  return static_cast<std::int64_t>(as_local - as_utc);
}

}  // namespace qv::time
