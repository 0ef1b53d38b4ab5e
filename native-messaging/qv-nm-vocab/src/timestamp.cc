// RFC 3339 timestamps of notifications, read and written.
#include <cstdio>
#include <string>

#include "qv/nm/read.h"
#include "qv/nm/write.h"

namespace qv::nm {

template <class T>
using R = json::Result<T>;

namespace {

// Fixed-width decimal digits at `p`, or -1.
int digits(std::string_view s, std::size_t at, std::size_t width) {
  if (at + width > s.size()) return -1;
  int n = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    n = n * 10 + (s[i] - '0');
  }
  return n;
}

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int days_in(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

}  // namespace

R<Timestamp> read_timestamp(std::string_view s) {
  auto bad = []() -> R<Timestamp> { return Err(json::Error::data("invalid RFC 3339 timestamp")); };
  Timestamp t;
  int year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
  if (year < 0 || s.size() < 10 || s[4] != '-' || s[7] != '-' || month < 1 || month > 12 ||
      day < 1 || day > days_in(year, month))
    return bad();
  // s[10] is the separator: any one character.
  int hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
  if (s.size() < 19 || hour < 0 || hour > 23 || s[13] != ':' || minute < 0 || minute > 59 ||
      s[16] != ':' || second < 0 || second > 60)
    return bad();
  std::size_t i = 19;
  std::uint32_t nanos = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    std::size_t start = i, scale = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (scale < 9) {
        nanos = nanos * 10 + static_cast<std::uint32_t>(s[i] - '0');
        ++scale;
      }
      ++i;
    }
    if (i == start) return bad();
    for (; scale < 9; ++scale) nanos *= 10;
  }
  if (i >= s.size()) return bad();
  int offset = 0;
  if (s[i] == 'Z' || s[i] == 'z') {
    ++i;
  } else if (s[i] == '+' || s[i] == '-') {
    int oh = digits(s, i + 1, 2), om = digits(s, i + 4, 2);
    if (oh < 0 || oh > 23 || i + 3 >= s.size() || s[i + 3] != ':' || om < 0 || om > 59) return bad();
    offset = (oh * 60 + om) * (s[i] == '-' ? -1 : 1);
    i += 6;
  } else {
    return bad();
  }
  if (i != s.size()) return bad();
  if (second == 60) {
    // A leap second only at 23:59:60 UTC on the last day of a month.
    int utc = hour * 60 + minute - offset;
    int y = year, m = month, d = day;
    if (utc < 0) {
      utc += 1440;
      if (--d == 0) {
        if (--m == 0) { m = 12; --y; }
        d = days_in(y, m);
      }
    } else if (utc >= 1440) {
      utc -= 1440;
      if (++d > days_in(y, m)) {
        d = 1;
        if (++m == 13) { m = 1; ++y; }
      }
    }
    if (utc != 23 * 60 + 59 || d != days_in(y, m)) return bad();
    second = 59;
    nanos = 999'999'999;
  }
  t.year = static_cast<std::uint16_t>(year);
  t.month = static_cast<std::uint8_t>(month);
  t.day = static_cast<std::uint8_t>(day);
  t.hour = static_cast<std::uint8_t>(hour);
  t.minute = static_cast<std::uint8_t>(minute);
  t.second = static_cast<std::uint8_t>(second);
  t.nanosecond = nanos;
  t.offset_minutes = static_cast<std::int16_t>(offset);
  return t;
}

std::string format_timestamp(const Timestamp& t) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02u", unsigned{t.year},
                        unsigned{t.month}, unsigned{t.day}, unsigned{t.hour}, unsigned{t.minute},
                        unsigned{t.second});
  std::string out(buf, static_cast<std::size_t>(n));
  if (t.nanosecond != 0) {
    std::snprintf(buf, sizeof buf, ".%09u", static_cast<unsigned>(t.nanosecond));
    std::string frac(buf);
    while (frac.back() == '0') frac.pop_back();
    out += frac;
  }
  if (t.offset_minutes == 0) {
    out += 'Z';
  } else {
    int m = t.offset_minutes < 0 ? -t.offset_minutes : t.offset_minutes;
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", t.offset_minutes < 0 ? '-' : '+', m / 60, m % 60);
    out += buf;
  }
  return out;
}

}  // namespace qv::nm
