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

// Parses a host; `opaque` is true for URLs with a non-special scheme.
std::optional<ParsedHost> parse_host(std::string_view input, bool opaque);

}  // namespace qv::url
