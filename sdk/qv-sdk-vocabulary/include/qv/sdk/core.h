// File: qv/sdk/core.h
//
// The process-wide core of the SDK core library: the one HTTP transport and
// the trampolines to the host's callbacks. Built on first use, never
// destroyed. The registry of live clients is the library's
// (qv/invocations/client_registry.h).
//
//   qv::sdk::SdkCore& core = qv::sdk::sdk_core();
//   QV_ASSIGN_OR_RETURN(auto client, create_service_account_client(config, core));
#pragma once

#include "qv/result.h"
#include "qv/sdk/host_callbacks.h"
#include "qv/sdk/records.h"
#include "qv/http_fetcher/http_fetcher.h"
#include "qv/sdk/sdk_error.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::sdk {

struct SdkCore {
  std::shared_ptr<http_fetcher::HttpFetcher> fetcher;
  Result<InjectedSession, std::string> (*get_session_trampoline)(uint64_t) = &host_get_session;
  Result<bool, std::string> (*is_stl_v2_enabled_trampoline)() = &host_is_stl_v2_enabled;
};

// The core, built by the first caller; concurrent first callers wait.
SdkCore& sdk_core();

// The guard of an item update or share: files (compared sorted by id) and
// document must be as stored. Nothing, or the one validation message
// "cannot modify files or documents through this function. Use the
// functions under items.files instead."
std::optional<std::vector<std::string>> ensure_item_files_unchanged(const Item& stored,
                                                                    const Item& submitted);

}  // namespace qv::sdk
