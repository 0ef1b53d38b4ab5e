/*
 * Builds the text of one log line into the caller's buffer. fmt_log_line joins the padded level,
 * the time, the thread label, the target and the message, and leaves the line feed to its caller.
 * The time comes from format_utc_time, which keeps the text of the last second it wrote in a cache
 * per thread, so lines within the same second need new milliseconds and nothing else.
 */
#include "qv/log/logger.h"

#include <cstring>

#include "internal.h"

namespace qv::log {

namespace detail {

namespace {

// Days since 1970-01-01 to a proleptic Gregorian date.
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  // Counts from 1 March of year 0, which puts the leap day at the end of each counted year. Day 0
  // gives z = 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, hence 1970-01-01.
  z += 719468;
  // Rounds down for negative z too, so doe stays within 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the counted year that began the March before, so they add one.
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// Needs v below 100; a larger value would give a first character that is no digit.
void put2(char* p, unsigned v) {
  p[0] = static_cast<char>('0' + v / 10);
  p[1] = static_cast<char>('0' + v % 10);
}

struct SecondCache {
  // No time reaches this value, as seconds are milliseconds divided by 1000, so a thread's first
  // call fills the text.
  std::int64_t second = INT64_MIN;
  char text[19];  // YYYY-MM-DDTHH:MM:SS
};

}  // namespace

void format_utc_time(fmt::memory_buffer& out, std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const std::int64_t ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
  std::int64_t secs = ms / 1000;
  std::int64_t milli = ms % 1000;
  // Division truncates towards zero: -1 ms gives second 0 and milli -1, corrected here to second
  // -1 and milli 999.
  if (milli < 0) {
    milli += 1000;
    secs -= 1;
  }
  thread_local SecondCache cache;
  if (cache.second != secs) {
    std::int64_t days = secs / 86400;
    std::int64_t sod = secs % 86400;
    if (sod < 0) {
      sod += 86400;
      days -= 1;
    }
    std::int64_t y;
    unsigned m, d;
    civil_from_days(days, y, m, d);
    if (y < 0 || y > 9999) {
      // Outside what four digits can show; not cached.
      fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}+00:00", y,
                     m, d, sod / 3600, sod / 60 % 60, sod % 60, milli);
      return;
    }
    char* p = cache.text;
    const auto year = static_cast<unsigned>(y);
    put2(p, year / 100);
    put2(p + 2, year % 100);
    p[4] = '-';
    put2(p + 5, m);
    p[7] = '-';
    put2(p + 8, d);
    p[10] = 'T';
    put2(p + 11, static_cast<unsigned>(sod / 3600));
    p[13] = ':';
    put2(p + 14, static_cast<unsigned>(sod / 60 % 60));
    p[16] = ':';
    put2(p + 17, static_cast<unsigned>(sod % 60));
    cache.second = secs;
  }
  char tail[10] = {'.', 0, 0, 0, '+', '0', '0', ':', '0', '0'};
  tail[1] = static_cast<char>('0' + milli / 100);
  tail[2] = static_cast<char>('0' + milli / 10 % 10);
  tail[3] = static_cast<char>('0' + milli % 10);
  out.append(cache.text, cache.text + sizeof cache.text);
  out.append(tail, tail + sizeof tail);
}

}  // namespace detail

void fmt_log_line(fmt::memory_buffer& out, std::chrono::system_clock::time_point now,
                  const Record& record) {
  // Each entry is six characters wide, so the times line up and need no separator before them.
  static constexpr std::string_view kPadded[] = {"OFF   ", "ERROR ", "WARN  ",
                                                 "INFO  ", "DEBUG ", "TRACE "};
  const auto index = static_cast<std::size_t>(record.level);
  const std::string_view level = index < std::size(kPadded) ? kPadded[index] : kPadded[0];
  out.append(level.data(), level.data() + level.size());
  detail::format_utc_time(out, now);
  out.push_back(' ');
  out.append(record.thread_label.data(), record.thread_label.data() + record.thread_label.size());
  out.push_back(' ');
  out.push_back('[');
  out.append(record.target.data(), record.target.data() + record.target.size());
  out.push_back(']');
  out.push_back(' ');
  out.append(record.message.data(), record.message.data() + record.message.size());
}

}  // namespace qv::log
