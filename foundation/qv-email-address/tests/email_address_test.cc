/*
 * Runs parse_email_address over a table of inputs with the expected error or canonical text, then
 * compares both text functions with literal strings for each error. The table also pins the order
 * of the checks, through rows whose input breaks more than one rule. A new rule needs a row in the
 * first table, and a new enumerator a row in the second, since nothing derives either table from
 * the enum.
 */
#include "qv/email/email_address.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::email {
namespace {

using E = EmailAddressError;

// One row of the validation table. `what` only labels failures; `canonical` is compared only when
// `error` is empty, so refused rows leave it blank.
struct Case {
  const char* what;
  std::string input;
  std::optional<E> error;  // nullopt: accepted
  std::string canonical;   // when accepted
};

// Builds a run of one repeated character, so that the length limits can be hit exactly.
std::string label(std::size_t n, char c = 'a') { return std::string(n, c); }

// Reaches every error except kMissingPeriod, which the parser does not return.
TEST(EmailAddressTest, ValidationTable) {
  const std::string tld24 = label(24, 'x');
  // 255 bytes: mailbox of 64, "@", then labels up to 190 bytes.
  const std::string long_domain =
      label(60, 'd') + "." + label(60, 'e') + "." + label(62, 'f') + ".com";
  // The mailbox takes whatever length is left. The domain has 60 + 1 + 60 + 1 + 62 + 4 = 188
  // bytes, so the mailbox gets 255 - 1 - 188 = 66 and the total stays at 255 if the domain labels
  // change. Putting one "m" in front then makes the 256-byte row.
  const std::string at255 = label(255 - 1 - long_domain.size(), 'm') + "@" + long_domain;
  // An empty {} in the third place is nullopt, meaning accepted. The boundary rows come in pairs,
  // 255 and 256 bytes or a TLD of 24 and 25 characters, so a limit moved by one fails a row.
  const Case cases[] = {
      {"trimmed and lower-cased", "  Jane.Doe+Tag@Example.COM\t\n", {}, "jane.doe+tag@example.com"},
      {"empty", "", E::kAddressMissing, ""},
      {"white space only", " \t\xC2\xA0\xE3\x80\x80 ", E::kAddressMissing, ""},
      {"five bytes", "a@b.c", E::kStringTooShort, ""},
      {"255 bytes accepted", at255, {}, at255},
      {"256 bytes", "m" + at255, E::kStringTooLong, ""},
      {"no at sign", "jane.example.com", E::kMalformedAtSign, ""},
      {"second at sign in a label", "jane@ex@mple.com", E::kDomainPartContainsInvalidCharacters,
       ""},
      {"second at sign in the tld", "jane@example.c@m", E::kDomainTLDContainsInvalidCharacters, ""},
      {"starts with at sign", "@example.com", E::kMailboxMissing, ""},
      {"mailbox starts with period", ".jane@example.com", E::kMailboxContainsInvalidCharacters, ""},
      {"mailbox ends with period", "jane.@example.com", E::kMailboxContainsInvalidCharacters, ""},
      {"double period inside mailbox", "ja..ne@example.com", {}, "ja..ne@example.com"},
      {"apostrophe in mailbox", "o'neil@example.com", {}, "o'neil@example.com"},
      {"space in mailbox", "ja ne@example.com", E::kMailboxContainsInvalidCharacters, ""},
      {"non-ascii mailbox", "j\xC3\xA9@example.com", E::kMailboxContainsInvalidCharacters, ""},
      {"nothing after at sign", "janedo@", E::kDomainMissing, ""},
      {"three-byte domain", "janedo@a.b", E::kDomainTooShort, ""},
      {"domain without period", "jane@localhost", E::kDomainHasTooFewParts, ""},
      {"domain ends with period", "jane@example.", E::kDomainTLDMissing, ""},
      {"one-letter tld", "jane@example.c", E::kDomainTLDTooShort, ""},
      {"24-character tld", "jane@example." + tld24, {}, "jane@example." + tld24},
      {"25-character tld", "jane@example." + tld24 + "x", E::kDomainTLDTooLong, ""},
      {"digits-only tld", "jane@example.123", E::kDomainTLDContainsInvalidCharacters, ""},
      {"tld begins with hyphen", "jane@example.-co", {}, "jane@example.-co"},
      {"tld mixes letters digits hyphen", "jane@example.c0-m", {}, "jane@example.c0-m"},
      {"domain begins with period", "jane@.example.com", E::kDomainPartMissing, ""},
      {"double period before tld", "jane@example..com", E::kDomainPartMissing, ""},
      {"label begins with hyphen", "jane@-example.com", E::kDomainPartContainsInvalidCharacters,
       ""},
      {"label ends with hyphen", "jane@example-.com", E::kDomainPartContainsInvalidCharacters, ""},
      {"label begins with underscore", "jane@_ex-am_ple.com", {}, "jane@_ex-am_ple.com"},
      {"space inside a label", "jane@exa mple.com", E::kDomainPartContainsInvalidCharacters, ""},
      {"space inside the tld", "jane@example.c m", E::kDomainTLDContainsInvalidCharacters, ""},
      {"tld checked before labels", "jane@-bad.c", E::kDomainTLDTooShort, ""},
      {"invalid utf-8 is not trimmed", "jane@example.com\xFF",
       E::kDomainTLDContainsInvalidCharacters, ""},
  };
  for (const auto& c : cases) {
    // Adds the row's label to any failure below, as all rows share the same assertions.
    SCOPED_TRACE(c.what);
    auto r = parse_email_address(c.input);
    if (c.error) {
      // ASSERT and not EXPECT, because error() is read next and needs a failed result. A failure
      // here leaves the whole test, so the later rows do not run.
      ASSERT_FALSE(r.has_value()) << *r;
      // Comparing names makes a failure print readable words instead of enumerator numbers.
      EXPECT_EQ(debug_name(r.error()), debug_name(*c.error));
    } else {
      // Guards the dereference below in the same way.
      ASSERT_TRUE(r.has_value()) << debug_name(r.error());
      EXPECT_EQ(*r, c.canonical);
    }
  }
}

// Covers kMissingPeriod too, which has texts although no input produces it.
TEST(EmailAddressTest, EveryVariantHasItsMessage) {
  struct Text {
    E error;
    const char* name;
    const char* message;
  };
  // The strings are written out again on purpose of comparison: changing a message or a name in
  // the source must be matched here.
  constexpr Text texts[] = {
      {E::kAddressMissing, "AddressMissing", "The address was zero-length."},
      {E::kStringTooShort, "StringTooShort", "The address was too short."},
      {E::kStringTooLong, "StringTooLong", "The address was too long."},
      {E::kMalformedAtSign, "MalformedAtSign", "The address did not have exactly one @ sign."},
      {E::kMissingPeriod, "MissingPeriod", "The address did not have at least one period."},
      {E::kMailboxMissing, "MailboxMissing", "The address was missing a mailbox part."},
      {E::kMailboxContainsInvalidCharacters, "MailboxContainsInvalidCharacters",
       "The mailbox part contains invalid characters."},
      {E::kDomainMissing, "DomainMissing", "The address was missing a domain part."},
      {E::kDomainTooShort, "DomainTooShort", "The domain part was too short."},
      {E::kDomainHasTooFewParts, "DomainHasTooFewParts",
       "The domain part had too few dot-separated parts."},
      {E::kDomainPartMissing, "DomainPartMissing",
       "The address had a zero-length dot-separated domain part."},
      {E::kDomainPartContainsInvalidCharacters, "DomainPartContainsInvalidCharacters",
       "The address had a dot-separated domain part containing invalid characters."},
      {E::kDomainTLDMissing, "DomainTLDMissing", "The address had a zero-length TLD."},
      {E::kDomainTLDTooShort, "DomainTLDTooShort", "The domain TLD was too short."},
      {E::kDomainTLDTooLong, "DomainTLDTooLong", "The domain TLD was too long."},
      {E::kDomainTLDContainsInvalidCharacters, "DomainTLDContainsInvalidCharacters",
       "The domain TLD contained invalid characters."},
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t.name);
    // The left side is a string_view, so this compares characters and not pointers.
    EXPECT_EQ(debug_name(t.error), t.name);
    EXPECT_EQ(to_text(t.error), t.message);
  }
}

}  // namespace
}  // namespace qv::email
