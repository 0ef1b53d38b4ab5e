// File: qv/email/email_address.h
//
// Validation of e-mail addresses and their canonical form: a mailbox of ASCII
// letters, digits and ' + - . _, one at sign, and a domain of at least two
// dot-separated labels whose last label (the TLD) has 2 to 24 characters.
// Surrounding white space is dropped and letters are lower-cased.
//
//   auto a = qv::email::parse_email_address("  Jane.Doe+x@Example.COM ");
//   // a == "jane.doe+x@example.com"
//   auto b = qv::email::parse_email_address("jane@localhost");
//   // b.error() == EmailAddressError::kDomainHasTooFewParts
//   qv::email::to_text(b.error());   // "The domain part had too few dot-separated parts."
//
// Pure and stateless; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "qv/result.h"

namespace qv::email {

enum class EmailAddressError {
  kAddressMissing,
  kStringTooShort,
  kStringTooLong,
  kMalformedAtSign,
  kMissingPeriod,  // has a message; never produced
  kMailboxMissing,
  kMailboxContainsInvalidCharacters,
  kDomainMissing,
  kDomainTooShort,
  kDomainHasTooFewParts,
  kDomainPartMissing,
  kDomainPartContainsInvalidCharacters,
  kDomainTLDMissing,
  kDomainTLDTooShort,
  kDomainTLDTooLong,
  kDomainTLDContainsInvalidCharacters,
};

// The message ("The address was zero-length.", ...).
std::string_view to_text(EmailAddressError e);
// The variant name ("AddressMissing", ...).
std::string_view debug_name(EmailAddressError e);

Result<std::string, EmailAddressError> parse_email_address(std::string_view text);

// The domain check of parse_email_address (the text after the at sign).
Status<EmailAddressError> validate_email_domain(std::string_view domain);

}  // namespace qv::email
