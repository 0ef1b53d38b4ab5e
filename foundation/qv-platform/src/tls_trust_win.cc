#include "qv/platform/tls_trust.h"

namespace qv::platform {

// The machine's root store serves every HTTPS client on Windows.
std::optional<std::string> tls_trust_anchor_file() { return std::nullopt; }

// This back end keeps no trust folder of its own: an administrator's folder
// and the check of its protection are not built here, so nothing is trusted
// from files.
std::optional<std::string> machine_trust_text(std::string_view) { return std::nullopt; }

}  // namespace qv::platform
