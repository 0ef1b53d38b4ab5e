/*
 * Holds the rules by which field input given as text or details is accepted and turned into model
 * values. The parsers for dates, month-years and addresses share one convention: an error for bad
 * input, an empty optional for input left blank, and a value otherwise. Object IDs, SSH keys and
 * duplicate item IDs are checked here too.
 */
#include "qv/item_conversion/field_rules.h"

#include "qv/ssh/ssh_keys.h"
#include "qv/text.h"

#include <chrono>
#include <limits>
#include <unordered_set>

namespace qv::item_conversion {
namespace {

// Empty parts are kept, so "1--2" gives three parts and "" gives one; callers rely on this when
// they check the count. The parts are views into text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Two characters: two digits, or "+" and one digit.
std::optional<unsigned> two_digit_part(std::string_view p) {
  if (p.size() != 2) return std::nullopt;
  // So "+7" is read as 7, while "7" alone fails the size check.
  if (p[0] == '+' && is_digit(p[1])) return static_cast<unsigned>(p[1] - '0');
  if (is_digit(p[0]) && is_digit(p[1]))
    return static_cast<unsigned>((p[0] - '0') * 10 + (p[1] - '0'));
  return std::nullopt;
}

// 12:01:00 UTC, the time of day at which dates entered as days are stored.
constexpr std::int64_t kStoredDateTimeOfDay = 12 * 3600 + 60;

}  // namespace

// Exactly 26 characters, lower-case ASCII letters or digits; upper case is refused, not folded.
bool is_valid_object_id(std::string_view text) {
  if (text.size() != 26) return false;
  for (char c : text) {
    if (!((c >= 'a' && c <= 'z') || is_digit(c))) return false;
  }
  return true;
}

Result<SharedString, std::string> parse_object_id(std::string_view text) {
  if (!is_valid_object_id(text))
    return Err(std::string("the provided ID is not in a valid format"));
  return SharedString::copy_of(text);
}

// Returns seconds since the Unix epoch at the stored time of day. "1970-01-02" is day 1, so it
// gives 86400 + 43260 = 129660; earlier dates than 1970 come out negative.
Result<std::optional<std::int64_t>, std::string> parse_date_value(std::string_view text) {
  if (text.empty()) return std::optional<std::int64_t>();
  const auto parts = split(text, '-');
  if (parts.size() != 3 || parts[0].size() != 4 || parts[1].size() != 2 || parts[2].size() != 2)
    return Err(std::string("invalid date format. must be YYYY-MM-DD"));
  // Digits are checked for day, month and year in that order, and ranges afterwards for year,
  // month and day. With several bad parts, this order decides which message the caller sees.
  const auto day = two_digit_part(parts[2]);
  if (!day) return Err(std::string("invalid day: InvalidDigit"));
  const auto month = two_digit_part(parts[1]);
  if (!month) return Err(std::string("invalid month: InvalidDigit"));
  // Four characters can only fail as a bad digit (never empty, never over
  // 65535).
  const auto year = parse_u16_decimal(parts[0]);
  if (!year) return Err(std::string("invalid year: InvalidDigit"));
  if (*year < 1000 || *year > 2999)
    return Err(std::string("invalid year: must be between 1000 and 2999, inclusive"));
  if (*month < 1 || *month > 12) return Err(std::string("invalid month"));
  using namespace std::chrono;
  const year_month_day ymd{std::chrono::year(*year), std::chrono::month(*month),
                           std::chrono::day(*day)};
  // ok() knows month lengths and leap years: 2024-02-29 passes and 2023-02-29 is refused. It has
  // to come before sys_days, whose result is unspecified for a day the month does not have.
  if (*day < 1 || !ymd.ok()) return Err(std::string("invalid day"));
  const std::int64_t days_since_epoch = sys_days(ymd).time_since_epoch().count();
  return std::optional<std::int64_t>(days_since_epoch * 86'400 + kStoredDateTimeOfDay);
}

Result<std::optional<model_item::MonthYear>, std::string> parse_month_year_value(
    std::string_view text) {
  if (text.empty()) return std::optional<model_item::MonthYear>();
  const auto parts = split(text, '/');
  if (parts.size() != 2 || parts[0].size() != 2 || parts[1].size() != 4)
    return Err(std::string("invalid month-year format. must be MM/YYYY"));
  const auto month = two_digit_part(parts[0]);
  if (!month) return Err(std::string("invalid month: InvalidDigit"));
  const std::string_view y = parts[1];
  int sign = 1;
  std::string_view digits = y;
  // Reading y[0] relies on the size check above, which left exactly four characters. A sign uses
  // up one of them, so "+024" has three digits.
  if (y[0] == '+' || y[0] == '-') {
    sign = y[0] == '-' ? -1 : 1;
    digits = y.substr(1);
  }
  int year = 0;
  for (char c : digits) {
    if (!is_digit(c)) return Err(std::string("invalid year: InvalidDigit"));
    year = year * 10 + (c - '0');
  }
  year *= sign;
  // A small year counts from 2000: "03/0024" is read as 24, becomes 2024 and is stored as 202403.
  // This must precede the range check, which would refuse 24.
  if (year >= 0 && year <= 99) year += 2000;
  if (*month < 1 || *month > 12 || year < 1000 || year > 2999)
    return Err(std::string(" error parsing month-year field: OutOfRangeError"));
  // Year and month are packed into one number, so 12/2027 becomes 202712.
  return std::optional<model_item::MonthYear>(
      model_item::MonthYear{static_cast<std::uint32_t>(year) * 100 + *month});
}

// A filled address wins whatever the text says. Without one, empty text gives no address and other
// text is refused, as an address is not parsed from text.
Result<std::optional<model_item::AddressValue>, std::string> address_from_field_details(
    bool value_is_empty, const std::optional<sdk::ItemFieldDetails>& details) {
  static constexpr std::string_view kRefused =
      "Address fields are constructed from the Address field's details. Provide valid "
      "AddressFieldDetails";
  if (details) {
    // The variant's alternative is itself optional: a null pointer means details of another field
    // type, which are refused even for empty text, while an empty optional means address details
    // left blank.
    const auto* address = std::get_if<std::optional<sdk::AddressFieldDetails>>(&*details);
    if (address == nullptr) return Err(std::string(kRefused));
    if (*address) {
      const sdk::AddressFieldDetails& a = **address;
      return std::optional<model_item::AddressValue>(
          model_item::AddressValue{a.street, a.city, a.country, a.zip, a.state});
    }
  }
  if (value_is_empty) return std::optional<model_item::AddressValue>();
  return Err(std::string(kRefused));
}

Result<model_item::SshKeyFieldAttributes, sdk::SdkError> ssh_key_attributes_from_text(
    std::string_view text) {
  auto key = ssh::ssh_private_key_parse_pem(text, std::nullopt);
  if (!key) return Err(sdk::SdkError::parsing_private_key());
  model_item::SshKeyType type = model_item::SshKeyType::ed25519();
  if (key->type().algorithm == ssh::SshKeyType::Algorithm::kRsa) {
    // The model holds RSA sizes in 16 bits; a larger key is not one it can
    // describe, so it is refused rather than stored with a wrong size.
    if (key->type().bits > std::numeric_limits<std::uint16_t>::max())
      return Err(sdk::SdkError::parsing_private_key());
    type = model_item::SshKeyType::rsa(static_cast<std::uint16_t>(key->type().bits));
  }
  // The public key text and the fingerprint are both computed from the private key, so the stored
  // attributes agree with each other.
  const ssh::SshPublicKey pub = ssh::ssh_public_key_of_private(*key);
  return model_item::SshKeyFieldAttributes{model_item::SecretText(text),
                                           ssh::ssh_public_key_to_openssh_text(pub),
                                           ssh::ssh_public_key_fingerprint(pub), type};
}

// Stops at the first repeated ID and names it in the error. The set holds views into ids, which
// avoids copies and works because ids outlives the set.
Status<sdk::SdkError> check_unique_item_ids(const std::vector<SharedString>& ids) {
  std::unordered_set<std::string_view> seen;
  seen.reserve(ids.size());
  for (const SharedString& id : ids) {
    if (!seen.insert(id.view()).second)
      return Err(sdk::SdkError::invalid_configuration(
          {"a duplicate item ID was provided: " + std::string(id.view())}));
  }
  return {};
}

}  // namespace qv::item_conversion
