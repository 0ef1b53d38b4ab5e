// File: qv/nm/identity.h
//
// Records and enumerations that the whole browser vocabulary shares: the address
// of an item, a device description, the origin of a page frame, the lock state of
// the desktop application and the answers the host gives on its own behalf.
//
//   qv::nm::ItemSpecifier item{qv::shared_str_from_str("acc"), ...};
//   std::string out;
//   qv::nm::write_item_specifier_json(out, item);
//   // out == R"({"accountUuid":"acc","vaultUuid":"vault","itemUuid":"item"})"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "qv/shared_string.h"

namespace qv::nm {

// An immutable, shared text; the empty text is the static empty string.
using SharedStr = ::qv::SharedString;

struct ItemSpecifier {
  SharedStr account_uuid;
  SharedStr vault_uuid;
  SharedStr item_uuid;
  friend bool operator==(const ItemSpecifier&, const ItemSpecifier&) = default;
};

struct K7DeviceInfo {
  std::string uuid;
  std::string client_name;
  std::string client_version;
  std::string model;
  std::string name;
  std::string os_name;
  std::string os_version;
  std::string user_agent;
  friend bool operator==(const K7DeviceInfo&, const K7DeviceInfo&) = default;
};

// Where a page frame's content comes from.
struct FrameOriginAppId {
  std::string app_id;
  friend bool operator==(const FrameOriginAppId&, const FrameOriginAppId&) = default;
};
struct FrameOriginUrl {
  std::string origin;
  std::string path_name;
  friend bool operator==(const FrameOriginUrl&, const FrameOriginUrl&) = default;
};
using FrameOrigin = std::variant<FrameOriginAppId, FrameOriginUrl>;

enum class LockState : std::uint8_t { kLocked, kUnlocked };

enum class BrowserSupportResponse : std::uint8_t {
  kMainAppNotRunning,
  kMainAppOpenTimeout,
  kCannotOpenMainApp,
  kUnknownInvocation,
  kBrowserHelperNotRegistered,
  kPartnerBrowserAuthorizationSuccess,
  kPartnerBrowserAuthorizationFailure,
};

std::string_view name_of(LockState v);
std::string_view name_of(BrowserSupportResponse v);

}  // namespace qv::nm
