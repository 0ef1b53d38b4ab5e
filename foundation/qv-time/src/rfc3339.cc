#include "qv/time/rfc3339.h"

#include <chrono>
#include <cstdio>

namespace qv::time {

namespace {

uint8_t days_in_month(int32_t y, uint8_t m) {
  using namespace std::chrono;
  return static_cast<uint8_t>(
      unsigned(year_month_day_last{year{y}, month_day_last{month{m}}}.day()));
}

class Cursor {
 public:
  explicit Cursor(std::string_view t) : t_(t) {}
  // `n` digits, or nothing.
  std::optional<uint32_t> digits(size_t n) {
    if (t_.size() - i_ < n) return std::nullopt;
    uint32_t v = 0;
    for (size_t k = 0; k < n; ++k) {
      char c = t_[i_ + k];
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    i_ += n;
    return v;
  }
  bool literal(char c) {
    if (i_ < t_.size() && t_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  std::optional<char> next() {
    if (i_ >= t_.size()) return std::nullopt;
    return t_[i_++];
  }
  std::optional<char> peek() const {
    if (i_ >= t_.size()) return std::nullopt;
    return t_[i_];
  }
  bool at_end() const { return i_ == t_.size(); }

 private:
  std::string_view t_;
  size_t i_ = 0;
};

std::string component(std::string_view name) {
  return "the '" + std::string(name) + "' component could not be parsed";
}
std::string out_of_range(std::string_view name) { return std::string(name) + " was not in range"; }
constexpr std::string_view kLiteral = "a character literal was not valid";

}  // namespace

Result<OffsetDateTime, std::string> parse_rfc3339(std::string_view text) {
  Cursor c(text);
  OffsetDateTime t;
  auto year = c.digits(4);
  if (!year) return Err(component("year"));
  if (!c.literal('-')) return Err(std::string(kLiteral));
  auto month = c.digits(2);
  if (!month) return Err(component("month"));
  if (!c.literal('-')) return Err(std::string(kLiteral));
  auto day = c.digits(2);
  if (!day) return Err(component("day"));
  if (!c.next()) return Err(component("separator"));
  auto hour = c.digits(2);
  if (!hour) return Err(component("hour"));
  if (!c.literal(':')) return Err(std::string(kLiteral));
  auto minute = c.digits(2);
  if (!minute) return Err(component("minute"));
  if (!c.literal(':')) return Err(std::string(kLiteral));
  auto second = c.digits(2);
  if (!second) return Err(component("second"));
  uint32_t nanos = 0;
  if (c.literal('.')) {
    size_t n = 0;
    while (auto d = c.peek()) {
      if (*d < '0' || *d > '9') break;
      c.next();
      if (n < 9) nanos = nanos * 10 + static_cast<uint32_t>(*d - '0');
      ++n;
    }
    if (n == 0) return Err(component("subsecond"));
    for (; n < 9; ++n) nanos *= 10;
  }
  int32_t offset = 0;
  auto sign = c.next();
  if (!sign) return Err(component("offset hour"));
  if (*sign != 'Z' && *sign != 'z') {
    if (*sign != '+' && *sign != '-') return Err(component("offset hour"));
    auto oh = c.digits(2);
    if (!oh || *oh > 23) return Err(component("offset hour"));
    if (!c.literal(':')) return Err(std::string(kLiteral));
    auto om = c.digits(2);
    if (!om || *om > 59) return Err(component("offset minute"));
    offset = static_cast<int32_t>(*oh * 3600 + *om * 60);
    if (*sign == '-') offset = -offset;
  }
  if (!c.at_end())
    return Err(std::string("unexpected trailing characters; the end of input was expected"));

  t.year = static_cast<int32_t>(*year);
  if (*month < 1 || *month > 12) return Err(out_of_range("month"));
  t.month = static_cast<uint8_t>(*month);
  if (*day < 1 || *day > days_in_month(t.year, t.month)) return Err(out_of_range("day"));
  t.day = static_cast<uint8_t>(*day);
  if (*hour > 23) return Err(out_of_range("hour"));
  if (*minute > 59) return Err(out_of_range("minute"));
  if (*second > 60) return Err(out_of_range("second"));
  t.hour = static_cast<uint8_t>(*hour);
  t.minute = static_cast<uint8_t>(*minute);
  t.nanosecond = nanos;
  t.offset_seconds = offset;
  if (*second == 60) {
    // Only 23:59:60 UTC on the last day of a month is a leap second.
    int32_t utc_minutes =
        static_cast<int32_t>(*hour) * 60 + static_cast<int32_t>(*minute) - offset / 60;
    int32_t y = t.year;
    int32_t m = t.month;
    int32_t d = t.day;
    if (utc_minutes < 0) {
      utc_minutes += 1440;
      if (--d == 0) {
        if (--m == 0) {
          m = 12;
          --y;
        }
        d = days_in_month(y, static_cast<uint8_t>(m));
      }
    } else if (utc_minutes >= 1440) {
      utc_minutes -= 1440;
      if (++d > days_in_month(y, static_cast<uint8_t>(m))) {
        d = 1;
        if (++m == 13) m = 1;
      }
    }
    if (utc_minutes != 23 * 60 + 59 || d != days_in_month(y, static_cast<uint8_t>(m)))
      return Err(out_of_range("second"));
    t.second = 59;
    t.nanosecond = 999'999'999;
  } else {
    t.second = static_cast<uint8_t>(*second);
  }
  return t;
}

std::optional<std::string> format_rfc3339(const OffsetDateTime& t) {
  if (t.year < 0 || t.year > 9999) return std::nullopt;
  if (t.offset_seconds % 60 != 0 || t.offset_seconds <= -86400 || t.offset_seconds >= 86400)
    return std::nullopt;
  char buf[48];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02u:%02u:%02u", t.year, t.month, t.day,
                        t.hour, t.minute, t.second);
  std::string out(buf, static_cast<size_t>(n));
  if (t.nanosecond != 0) {
    std::snprintf(buf, sizeof buf, "%09u", t.nanosecond % 1'000'000'000u);
    std::string frac(buf);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    out += '.';
    out += frac;
  }
  if (t.offset_seconds == 0) {
    out += 'Z';
  } else {
    int32_t o = t.offset_seconds < 0 ? -t.offset_seconds : t.offset_seconds;
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", t.offset_seconds < 0 ? '-' : '+', o / 3600,
                  (o / 60) % 60);
    out += buf;
  }
  return out;
}

std::int64_t unix_secs_of(const OffsetDateTime& t) {
  using namespace std::chrono;
  const sys_days d{year_month_day{year{t.year}, month{t.month}, day{t.day}}};
  return std::int64_t{d.time_since_epoch().count()} * 86'400 + std::int64_t{t.hour} * 3600 +
         std::int64_t{t.minute} * 60 + t.second - t.offset_seconds;
}

std::optional<OffsetDateTime> utc_date_time_from_unix_secs(std::int64_t secs) {
  if (secs < -377'705'116'800 || secs > 253'402'300'799) return std::nullopt;
  using namespace std::chrono;
  std::int64_t days = secs / 86'400;
  std::int64_t rest = secs % 86'400;
  if (rest < 0) {
    rest += 86'400;
    --days;
  }
  const year_month_day ymd{sys_days(std::chrono::days(days))};
  OffsetDateTime t;
  t.year = static_cast<int>(ymd.year());
  t.month = static_cast<std::uint8_t>(unsigned(ymd.month()));
  t.day = static_cast<std::uint8_t>(unsigned(ymd.day()));
  t.hour = static_cast<std::uint8_t>(rest / 3600);
  t.minute = static_cast<std::uint8_t>(rest / 60 % 60);
  t.second = static_cast<std::uint8_t>(rest % 60);
  return t;
}

}  // namespace qv::time
