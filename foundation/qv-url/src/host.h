// Internal: the host parser of the URL parser.
#pragma once

#include "qv/url/url.h"

#include <optional>
#include <string>
#include <string_view>

namespace qv::url {

struct ParsedHost {
  std::string text;  // serialized host (IPv6 in brackets)
  HostKind kind;
};

// Decodes every valid "%XX" escape; anything else is kept as it is.
std::string percent_decode(std::string_view in);

// Parses a host; `opaque` is true for URLs with a non-special scheme.
std::optional<ParsedHost> parse_host(std::string_view input, bool opaque);

}  // namespace qv::url
