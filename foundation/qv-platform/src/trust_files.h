// Private to qv-platform: the rules of the machine's trust folder, the same
// for both back ends (and tested on both).
#pragma once

#include <string_view>

#include "qv/platform/security.h"

namespace qv::platform::internal {

// A name of the trust folder's own files: letters, digits, ".", "-" and
// "_", not starting with "." (so no "..", and no hidden file).
bool plain_trust_file_name(std::string_view name);

// True when only the machine's administrators (LocalSystem, the
// Administrators group, the system's installer account) own `sd` and may
// change it: change its contents, add to a folder, delete or rename it, or
// rewrite its owner or DACL. A null DACL, an owner outside those three, an
// entry for anyone else that grants any of those rights, or an entry whose
// grantee cannot be read makes it false. Denials never do; entries that only
// pass to children (inherit-only) count on the children, not here.
bool only_administrators_change(const SecurityDescriptor& sd);

}  // namespace qv::platform::internal
