// The rights an access list gives a principal of known group membership.
#pragma once

#include <cstdint>
#include <span>

#include "qv/platform/security.h"

namespace qv::platform::internal {

// `members`: the principal's own SID and those of its groups. Allowed and
// denied entries in order, each right decided by the first entry naming it;
// inherit-only entries and other entry types give nothing.
std::uint32_t rights_of_members(const Acl& acl, std::span<const Sid> members);

}  // namespace qv::platform::internal
