// Reader of the request envelope NmhRequest and its small records, and of the
// RFC 3339 timestamps of notifications.
#include "names.h"
#include "qv/nm/read.h"
#include "raw.h"
#include "read_kit.h"

namespace qv::nm {

using json::Status;
using json::Value;
using kit::bits;
using kit::set;
template <class T>
using R = json::Result<T>;

namespace {

constexpr std::string_view kRequestKeys[] = {"callbackId", "clientInfo", "customBrowserUsed",
                                             "invocation", "cliCommandMetadata"};
constexpr std::string_view kClientInfoKeys[] = {"pid", "session"};
constexpr std::string_view kCustomBrowserKeys[] = {"id", "signing_info"};
constexpr std::string_view kCliMetadataKeys[] = {"cliVersion", "command", "commandAlias"};
constexpr std::string_view kTtyKeys[] = {"session_id", "session_start_time"};
constexpr std::string_view kParentProcessKeys[] = {"parent_pid", "parent_start_time"};

template <class T, class Fields>
R<T> record(const Value& v, const kit::RecordShape& shape, Fields&& fields) {
  T out;
  auto st = kit::read_record(v, shape, [&](std::size_t i, const Value& f) { return fields(out, i, f); });
  if (!st) return kit::fail<T>(std::move(st).error());
  return out;
}

R<NmCliSessionCredentials> read_cli_credentials(const Value& v, ReadForm form) {
  NmCliSessionCredentials out;
  auto st = kit::read_tagged(
      v, form, {names::kCliSessionCredentials, "adjacently tagged enum NmCliSessionCredentials"},
      [&](std::size_t index, const Value* content, ReadForm) -> Status {
        if (!content) return tl::make_unexpected(json::missing_field("content"));
        if (index == 0) {
          QV_ASSIGN_OR_RETURN(auto tty, record<NmCliSessionTty>(
              *content, {"struct variant NmCliSessionCredentials::Tty", kTtyKeys, bits({0, 1}),
                         SIZE_MAX, /*object_only=*/true},
              [](NmCliSessionTty& o, std::size_t i, const Value& f) -> Status {
                if (i == 0) return set(o.session_id, kit::read_u32(f));
                return set(o.session_start_time, kit::read_js_safe_uint(f));
              }));
          out.emplace<0>(tty);
          return {};
        }
        QV_ASSIGN_OR_RETURN(auto parent, record<NmCliSessionParentProcess>(
            *content, {"struct variant NmCliSessionCredentials::ParentProcess", kParentProcessKeys,
                       bits({0, 1}), SIZE_MAX, /*object_only=*/true},
            [](NmCliSessionParentProcess& o, std::size_t i, const Value& f) -> Status {
              if (i == 0) return set(o.parent_pid, kit::read_u32(f));
              return set(o.parent_start_time, kit::read_js_safe_uint(f));
            }));
        out.emplace<1>(parent);
        return {};
      });
  if (!st) return kit::fail<NmCliSessionCredentials>(std::move(st).error());
  return out;
}

R<NmSessionDetails> read_session_details(const Value& v, ReadForm form) {
  NmSessionDetails out;
  auto st = kit::read_tagged(
      v, form, {names::kSessionDetails, "adjacently tagged enum NmSessionDetails"},
      [&](std::size_t index, const Value* content, ReadForm f) -> Status {
        if (index == 1) {
          if (!content) return tl::make_unexpected(json::missing_field("content"));
          QV_ASSIGN_OR_RETURN(auto creds, read_cli_credentials(*content, f));
          out.emplace<1>(creds);
          return {};
        }
        if (content) QV_TRY(kit::read_unit_content(*content, "unit variant NmSessionDetails"));
        if (index == 0) out.emplace<0>(); else out.emplace<2>();
        return {};
      });
  if (!st) return kit::fail<NmSessionDetails>(std::move(st).error());
  return out;
}

R<NmClientInfo> read_client_info(const Value& v, ReadForm form) {
  return record<NmClientInfo>(v, {"struct NmClientInfo", kClientInfoKeys, bits({1})},
                              [form](NmClientInfo& o, std::size_t i, const Value& f) -> Status {
                                if (i == 0) return set(o.pid, kit::read_opt(f, kit::read_u32));
                                return set(o.session, read_session_details(f, form));
                              });
}

R<VerifiedCustomBrowser> read_custom_browser(const Value& v) {
  return record<VerifiedCustomBrowser>(
      v, {"struct VerifiedCustomBrowser", kCustomBrowserKeys, bits({0, 1})},
      [](VerifiedCustomBrowser& o, std::size_t i, const Value& f) -> Status {
        return set(i == 0 ? o.id : o.signing_info, kit::read_base64url_bytes(f));
      });
}

R<NmCliCommandMetadata> read_cli_metadata(const Value& v) {
  return record<NmCliCommandMetadata>(
      v, {"struct NmCliCommandMetadata", kCliMetadataKeys, bits({0, 1})},
      [](NmCliCommandMetadata& o, std::size_t i, const Value& f) -> Status {
        if (i == 0) return set(o.cli_version, kit::read_string(f));
        if (i == 1) return set(o.command, kit::read_string(f));
        return set(o.command_alias, kit::read_opt(f, kit::read_string));
      });
}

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
  auto bad = [] { return kit::fail<Timestamp>(json::Error::data("invalid RFC 3339 timestamp")); };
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

R<NmhRequest> read_nmh_request(const Value& root, std::string_view body) {
  kit::RawSource raw{&root, body};
  constexpr ReadForm form = ReadForm::kInPlace;
  return record<NmhRequest>(
      root, {"struct NmhRequest", kRequestKeys, bits({0, 3}), 4},
      [&](NmhRequest& o, std::size_t i, const Value& f) -> Status {
        switch (i) {
          case 0: return set(o.callback_id, kit::read_js_safe_uint(f));
          case 1:
            return set(o.client_info,
                       kit::read_opt(f, [](const Value& x) { return read_client_info(x, form); }));
          case 2: return set(o.custom_browser_used, kit::read_opt(f, read_custom_browser));
          case 3: return set(o.invocation, read_invocation_with(f, form, &raw));
          default: return set(o.cli_command_metadata, kit::read_opt(f, read_cli_metadata));
        }
      });
}

}  // namespace qv::nm
