// File: qv/platform/tls_trust.h
//
// The machine's extra TLS trust anchors for HTTPS clients.
//
//   if (auto pem = qv::platform::tls_trust_anchor_file()) use_ca_file(*pem);
//   else use the system store;
//
// A normal build has none: the system store serves, as the Windows machine
// root store is administered outside this layer. The emulated machine of a
// test build keeps them in trust/tls-roots.pem of its state directory, filled
// by add_tls_trust_anchor (emulation.h), so a test's throwaway certificate
// authority is trusted by every client on that machine and by nothing else.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::platform {

// The PEM file that replaces the system store, when the machine has one.
std::optional<std::string> tls_trust_anchor_file();

// A text of the machine's trust folder by its file name (letters, digits,
// ".", "-" and "_" only), when it is present and protected like the
// code-signing anchors: the roots and keys that the confidential-computing
// client trusts live here. Nothing for an absent or unprotected file.
std::optional<std::string> machine_trust_text(std::string_view file_name);

}  // namespace qv::platform
