#include "qv/platform/tls_trust.h"

namespace qv::platform {

// The machine's root store serves every HTTPS client on Windows.
std::optional<std::string> tls_trust_anchor_file() { return std::nullopt; }

}  // namespace qv::platform
