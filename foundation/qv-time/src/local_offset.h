// Internal: the one place that asks the operating system for the local time
// zone's offset.
#pragma once

#include <cstdint>
#include <optional>

namespace qv::time {

// Seconds east of UTC in the local time zone at the instant `secs`; none when
// the system cannot tell (an instant far outside its tables).
std::optional<std::int64_t> os_local_utc_offset(std::int64_t secs) noexcept;

}  // namespace qv::time
