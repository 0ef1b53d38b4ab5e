// The SHA-256 digest of the identity's parts, from the back end's crypto
// (OpenSSL here, the system's CNG on Windows). Private to qv-codesigning.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qv::codesigning::detail {

using Digest = std::array<std::uint8_t, 32>;

// SHA-256 over the parts joined with "|".
Digest sha256_of(const std::vector<std::string_view>& parts);

}  // namespace qv::codesigning::detail
