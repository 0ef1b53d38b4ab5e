// RFC 3339 timestamps of notifications, read and written by qv-time.
#include <string>

#include "qv/nm/read.h"
#include "qv/nm/write.h"
#include "qv/time/rfc3339.h"

namespace qv::nm {

json::Result<Timestamp> read_timestamp(std::string_view text) {
  auto t = time::parse_rfc3339(text);
  if (!t) return Err(json::Error::data("invalid RFC 3339 timestamp"));
  Timestamp out;
  out.year = static_cast<std::uint16_t>(t->year);  // four digits
  out.month = t->month;
  out.day = t->day;
  out.hour = t->hour;
  out.minute = t->minute;
  out.second = t->second;
  out.nanosecond = t->nanosecond;
  out.offset_minutes = static_cast<std::int16_t>(t->offset_seconds / 60);  // whole minutes
  return out;
}

std::string format_timestamp(const Timestamp& t) {
  time::OffsetDateTime d;
  d.year = t.year;
  d.month = t.month;
  d.day = t.day;
  d.hour = t.hour;
  d.minute = t.minute;
  d.second = t.second;
  d.nanosecond = t.nanosecond;
  d.offset_seconds = t.offset_minutes * 60;
  // Writers refuse years above 9999 and offsets of a day before they get here.
  return time::format_rfc3339(d).value_or(std::string());
}

}  // namespace qv::nm
