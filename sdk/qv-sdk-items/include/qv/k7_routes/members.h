// File: qv/k7_routes/members.h
//
// How the account server describes people: the one-letter member codes, the
// short preview of a member, and the kind of a vault accessor.
//
//   auto p = qv::json::from_json<qv::k7_routes::UserPreview>(text);
//   // p->state == UserState::k1 for "1"; "9" reads as kUnsupported
//
// Codes read from "X" or {"X": null}; UserState and UserType codes outside
// their tables read as kUnsupported; an AccessorType (the item API's) other
// than "group", "user" or "broker" fails with "unknown variant".
#pragma once

#include "qv/item_api/item_records.h"
#include "qv/json/describe.h"
#include "qv/model_account/user_state.h"
#include "qv/sdk/server_values.h"
#include "qv/shared_string.h"

#include <cstdint>
#include <string>

namespace qv::k7_routes {

using model_account::UserState;
// "R", "S", "G".
enum class UserType : uint8_t { kR, kS, kG, kUnsupported };
// "group", "user", "broker"; no catch-all (described in qv/sdk/server_values.h).
using item_api::AccessorType;

struct UserPreview {
  SharedString uuid;
  UserState state = UserState::kUnsupported;
  UserType type = UserType::kUnsupported;
  std::string name;
  std::string initials;
  std::string email;  // checked and normalised
  std::string avatar;
  uint64_t acl = 0;
};

// A JSON string checked as an e-mail address; the normalised text is kept.
struct EmailText {
  static json::Status read(json::Value& v, json::Mode m, std::string& out);
  static json::Status read(json::Reader& r, std::string& out);
  static void write(json::Writer& w, const std::string& v) { w.string(v); }
};

}  // namespace qv::k7_routes

QV_JSON_DECLARE(qv::json::UnitEnum, qv::k7_routes::UserType);
QV_JSON_DECLARE(qv::json::Record, qv::k7_routes::UserPreview);
