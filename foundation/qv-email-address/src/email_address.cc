/*
 * Turns raw text into one canonical address or the first error met. Control runs through
 * parse_email_address: trim drops white space from both ends, the text is split at its first at
 * sign, the mailbox bytes are checked, and the rest goes to validate_email_domain, which can also
 * be called alone. The order of the checks decides which error a text with several faults gets,
 * and the tests depend on it. Nothing is shared between calls, and up to the final copy the work
 * is done on views into the caller's text.
 */
#include "qv/email/email_address.h"

#include <cstdint>
#include <vector>

namespace qv::email {

// The switch names every enumerator and has no default, so compiler switch warnings can point out
// a new one without a message. The returned views refer to string literals and never expire.
std::string_view to_text(EmailAddressError e) {
  using E = EmailAddressError;
  switch (e) {
    case E::kAddressMissing:
      return "The address was zero-length.";
    case E::kStringTooShort:
      return "The address was too short.";
    case E::kStringTooLong:
      return "The address was too long.";
    case E::kMalformedAtSign:
      return "The address did not have exactly one @ sign.";
    case E::kMissingPeriod:
      return "The address did not have at least one period.";
    case E::kMailboxMissing:
      return "The address was missing a mailbox part.";
    case E::kMailboxContainsInvalidCharacters:
      return "The mailbox part contains invalid characters.";
    case E::kDomainMissing:
      return "The address was missing a domain part.";
    case E::kDomainTooShort:
      return "The domain part was too short.";
    case E::kDomainHasTooFewParts:
      return "The domain part had too few dot-separated parts.";
    case E::kDomainPartMissing:
      return "The address had a zero-length dot-separated domain part.";
    case E::kDomainPartContainsInvalidCharacters:
      return "The address had a dot-separated domain part containing invalid characters.";
    case E::kDomainTLDMissing:
      return "The address had a zero-length TLD.";
    case E::kDomainTLDTooShort:
      return "The domain TLD was too short.";
    case E::kDomainTLDTooLong:
      return "The domain TLD was too long.";
    case E::kDomainTLDContainsInvalidCharacters:
      return "The domain TLD contained invalid characters.";
  }
  return "";
}

std::string_view debug_name(EmailAddressError e) {
  using E = EmailAddressError;
  switch (e) {
    case E::kAddressMissing:
      return "AddressMissing";
    case E::kStringTooShort:
      return "StringTooShort";
    case E::kStringTooLong:
      return "StringTooLong";
    case E::kMalformedAtSign:
      return "MalformedAtSign";
    case E::kMissingPeriod:
      return "MissingPeriod";
    case E::kMailboxMissing:
      return "MailboxMissing";
    case E::kMailboxContainsInvalidCharacters:
      return "MailboxContainsInvalidCharacters";
    case E::kDomainMissing:
      return "DomainMissing";
    case E::kDomainTooShort:
      return "DomainTooShort";
    case E::kDomainHasTooFewParts:
      return "DomainHasTooFewParts";
    case E::kDomainPartMissing:
      return "DomainPartMissing";
    case E::kDomainPartContainsInvalidCharacters:
      return "DomainPartContainsInvalidCharacters";
    case E::kDomainTLDMissing:
      return "DomainTLDMissing";
    case E::kDomainTLDTooShort:
      return "DomainTLDTooShort";
    case E::kDomainTLDTooLong:
      return "DomainTLDTooLong";
    case E::kDomainTLDContainsInvalidCharacters:
      return "DomainTLDContainsInvalidCharacters";
  }
  return "";
}

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// These are the code points with the Unicode White_Space property. Zero-width characters such as
// U+200B are not among them, so they stay in the text and fail a later check.
bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

// The code point of the well-formed UTF-8 sequence at s[i] and its length;
// length 0 for an invalid sequence.
std::pair<std::uint32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
  // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and break
  // the range tests below.
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return {c, 1};
  std::size_t n;
  // min is the smallest code point that needs n bytes. It exposes overlong forms: C0 A0 would
  // decode to 0x20, a space, but that is below 0x80 and is refused.
  std::uint32_t cp, min;
  if ((c & 0xE0) == 0xC0) {
    n = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return {0, 0};
  }
  // Must come before the loop, which reads n - 1 bytes past the first.
  if (i + n > s.size()) return {0, 0};
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return {0, 0};
    // Each continuation byte adds six bits: C2 A0 starts with 0x02 and becomes 0x02 << 6 | 0x20 =
    // 0xA0, the no-break space.
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
  return {cp, n};
}

// The start of the last well-formed sequence ending at `end`, if any.
std::pair<std::uint32_t, std::size_t> decode_before(std::string_view s, std::size_t end) {
  // Tries lengths from one byte up and accepts only a sequence that ends exactly at `end`. For E3
  // 80 80 the first two tries start on a continuation byte and fail; the third gives U+3000.
  for (std::size_t n = 1; n <= 4 && n <= end; ++n) {
    auto [cp, len] = decode_at(s, end - n);
    if (len == n) return {cp, n};
  }
  return {0, 0};
}

std::string_view trim(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    auto [cp, n] = decode_at(s, start);
    // An invalid sequence stops the trimming and stays in the text, where the character checks
    // refuse it.
    if (n == 0 || !is_white_space(cp)) break;
    start += n;
  }
  std::size_t end = s.size();
  // If everything was white space, start already equals the size, this loop does not run and the
  // result is empty.
  while (end > start) {
    auto [cp, n] = decode_before(s, end);
    if (n == 0 || !is_white_space(cp)) break;
    end -= n;
  }
  return s.substr(start, end - start);
}

// Characters allowed first and last in a mailbox. The period is allowed only between them, where a
// double one also passes.
bool mailbox_edge(char c) {
  return is_letter(c) || is_digit(c) || c == '\'' || c == '+' || c == '-' || c == '_';
}
bool mailbox_char(char c) { return mailbox_edge(c) || c == '.'; }

// Unlike the hyphen, an underscore may begin or end a label.
bool label_edge(char c) { return is_letter(c) || is_digit(c) || c == '_'; }
bool label_char(char c) { return label_edge(c) || c == '-'; }

}  // namespace

// Checks the TLD before the other labels, so "-bad.c" reports a short TLD and not the leading
// hyphen.
Status<EmailAddressError> validate_email_domain(std::string_view domain) {
  using E = EmailAddressError;
  if (domain.empty()) return Err(E::kDomainMissing);
  // The shortest acceptable domain has four bytes, as in "a.bc", so this only settles which error
  // shorter texts get.
  if (domain.size() <= 3) return Err(E::kDomainTooShort);
  std::vector<std::string_view> labels;
  std::size_t i = 0;
  // Empty labels are kept, so "example." splits into "example" and "", and the missing part can be
  // reported. At least one label is always pushed.
  for (;;) {
    std::size_t dot = domain.find('.', i);
    if (dot == std::string_view::npos) {
      labels.push_back(domain.substr(i));
      break;
    }
    labels.push_back(domain.substr(i, dot - i));
    i = dot + 1;
  }
  if (labels.size() < 2) return Err(E::kDomainHasTooFewParts);
  std::string_view tld = labels.back();
  if (tld.empty()) return Err(E::kDomainTLDMissing);
  if (tld.size() == 1) return Err(E::kDomainTLDTooShort);
  if (tld.size() > 24) return Err(E::kDomainTLDTooLong);
  // A hyphen counts as a non-digit: "123" is refused, "c0-m" passes.
  bool has_non_digit = false;
  for (char c : tld) {
    if (!is_letter(c) && !is_digit(c) && c != '-')
      return Err(E::kDomainTLDContainsInvalidCharacters);
    if (!is_digit(c)) has_non_digit = true;
  }
  if (!has_non_digit) return Err(E::kDomainTLDContainsInvalidCharacters);
  for (std::size_t k = 0; k + 1 < labels.size(); ++k) {
    std::string_view label = labels[k];
    // Must precede front() and back(), which need a non-empty label.
    if (label.empty()) return Err(E::kDomainPartMissing);
    if (!label_edge(label.front()) || !label_edge(label.back())) {
      return Err(E::kDomainPartContainsInvalidCharacters);
    }
    for (char c : label) {
      if (!label_char(c)) return Err(E::kDomainPartContainsInvalidCharacters);
    }
  }
  return {};
}

Result<std::string, EmailAddressError> parse_email_address(std::string_view text) {
  using E = EmailAddressError;
  std::string_view address = trim(text);
  if (address.empty()) return Err(E::kAddressMissing);
  if (address.size() <= 5) return Err(E::kStringTooShort);
  if (address.size() > 255) return Err(E::kStringTooLong);
  // Splitting at the first at sign leaves a second one in the domain, where it fails as an invalid
  // character.
  std::size_t at = address.find('@');
  if (at == std::string_view::npos) return Err(E::kMalformedAtSign);
  if (at == 0) return Err(E::kMailboxMissing);
  std::string_view mailbox = address.substr(0, at);
  if (!mailbox_edge(mailbox.front()) || !mailbox_edge(mailbox.back())) {
    return Err(E::kMailboxContainsInvalidCharacters);
  }
  for (char c : mailbox) {
    if (!mailbox_char(c)) return Err(E::kMailboxContainsInvalidCharacters);
  }
  QV_TRY(validate_email_domain(address.substr(at + 1)));
  // Only ASCII passes the checks above, so compatibility decomposition
  // changes nothing and lower-casing is the ASCII mapping.
  std::string canonical(address);
  for (char& c : canonical) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return canonical;
}

}  // namespace qv::email
