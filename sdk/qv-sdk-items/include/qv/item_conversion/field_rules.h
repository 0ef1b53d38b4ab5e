// File: qv/item_conversion/field_rules.h
//
// The rules by which the SDK accepts identifiers, dates, month-years,
// addresses and SSH private keys from hosts, and the model value each gives.
// Refusals are returned as their message texts; callers wrap them into an
// SdkError of kind InvalidConfiguration.
//
//   auto d = qv::item_conversion::parse_date_value("2024-02-29");
//   // d->value(): the Unix seconds of 2024-02-29 12:01:00 UTC
//   auto m = qv::item_conversion::parse_month_year_value("03/2025");  // 202503
//   auto ssh = qv::item_conversion::ssh_key_attributes_from_text(pem);
//   // ssh->public_key: "ssh-ed25519 AAAA...", ssh->fingerprint: "SHA256:..."
#pragma once

#include "qv/model_item/item.h"
#include "qv/result.h"
#include "qv/sdk/records.h"
#include "qv/sdk/sdk_error.h"
#include "qv/shared_string.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::item_conversion {

// 26 characters, each a-z or 0-9.
bool is_valid_object_id(std::string_view text);
// The identifier, or "the provided ID is not in a valid format".
Result<SharedString, std::string> parse_object_id(std::string_view text);

// "YYYY-MM-DD" to the Unix seconds of 12:01:00 UTC on that day; the empty
// text gives none.
Result<std::optional<std::int64_t>, std::string> parse_date_value(std::string_view text);

// "MM/YYYY" to year * 100 + month; the empty text gives none.
Result<std::optional<model_item::MonthYear>, std::string> parse_month_year_value(
    std::string_view text);

// The model address of an Address field: from its details, or none when the
// value text is empty and no address details are given.
Result<std::optional<model_item::AddressValue>, std::string> address_from_field_details(
    bool value_is_empty, const std::optional<sdk::ItemFieldDetails>& details);

// The SSH key value of a private-key text: the text, its public key, the
// fingerprint and the key type; SdkError ParsingPrivateKey when the text is
// no key this system reads.
Result<model_item::SshKeyFieldAttributes, sdk::SdkError> ssh_key_attributes_from_text(
    std::string_view text);

// SdkError InvalidConfiguration "a duplicate item ID was provided: <id>" for
// the first identifier seen twice.
Status<sdk::SdkError> check_unique_item_ids(const std::vector<SharedString>& ids);

}  // namespace qv::item_conversion
