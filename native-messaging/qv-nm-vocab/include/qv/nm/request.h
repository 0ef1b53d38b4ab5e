// File: qv/nm/request.h
//
// `NmhRequest`: the envelope of every request from the browser extension and of
// every request the host forwards to the desktop application.
//
//   NmhRequest req;
//   req.callback_id = 7;
//   req.invocation = NmLockState{};
//   std::string body = write_nmh_request(req);
//   // {"callbackId":7,"customBrowserUsed":null,"invocation":{"type":"NmLockState"},
//   //  "cliCommandMetadata":null}   (one line)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "qv/nm/invocation.h"

namespace qv::nm {

struct NmCliSessionTty {
  std::uint32_t session_id = 0;
  std::uint64_t session_start_time = 0;  // 0..2^53-1
  friend bool operator==(const NmCliSessionTty&, const NmCliSessionTty&) = default;
};
struct NmCliSessionParentProcess {
  std::uint32_t parent_pid = 0;
  std::uint64_t parent_start_time = 0;  // 0..2^53-1
  friend bool operator==(const NmCliSessionParentProcess&,
                         const NmCliSessionParentProcess&) = default;
};
using NmCliSessionCredentials = std::variant<NmCliSessionTty, NmCliSessionParentProcess>;

// Browser, Cli(credentials), NativeAutofill.
struct NmBrowserSession : Unit {};
struct NmNativeAutofillSession : Unit {};
using NmSessionDetails =
    std::variant<NmBrowserSession, NmCliSessionCredentials, NmNativeAutofillSession>;

struct NmClientInfo {
  std::optional<std::uint32_t> pid;
  NmSessionDetails session;
  friend bool operator==(const NmClientInfo&, const NmClientInfo&) = default;
};

struct VerifiedCustomBrowser {
  std::string id;            // decoded bytes
  std::string signing_info;  // decoded bytes
  friend bool operator==(const VerifiedCustomBrowser&, const VerifiedCustomBrowser&) = default;
};

struct NmCliCommandMetadata {
  std::string cli_version;
  std::string command;
  std::optional<std::string> command_alias;
  friend bool operator==(const NmCliCommandMetadata&, const NmCliCommandMetadata&) = default;
};

struct NmhRequest {
  std::uint64_t callback_id = 0;  // 0..2^53-1
  std::optional<NmClientInfo> client_info;
  std::optional<VerifiedCustomBrowser> custom_browser_used;
  NmInvocation invocation;
  std::optional<NmCliCommandMetadata> cli_command_metadata;
  friend bool operator==(const NmhRequest&, const NmhRequest&) = default;
};

}  // namespace qv::nm
