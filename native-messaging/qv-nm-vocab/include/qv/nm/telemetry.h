// File: qv/nm/telemetry.h
//
// `TelemetryEventRequest`: one usage event, the content of the native-
// autofill request `telemetryEvent`. Adjacently tagged under "type" and
// "data" (not "content"); every variant's data is an object of its own.
// Descriptions in qv/nm/json.h.
//
//   TelemetryEventRequest e =
//       TelemetryBackgroundActionEvent{TelemetryBackgroundAction{17}, std::nullopt};
//   qv::json::to_json(e);
//   // {"type":"BackgroundAction","data":{"name":"pin_extension","category":null}}
#pragma once

#include <optional>
#include <variant>

#include "qv/nm/identity.h"
#include "qv/nm/names.h"

namespace qv::nm {

// The data of Click, View and Input (one account).
struct TelemetryAccountEvent {
  TelemetryComponentType component_type{};
  TelemetryComponentName component_name{};
  std::optional<TelemetrySource> source;
  std::optional<TelemetryCategory> category;
  SharedStr account;
  friend bool operator==(const TelemetryAccountEvent&, const TelemetryAccountEvent&) = default;
};
// The data of ClickAllAccounts, ViewAllAccounts and InputAllAccounts.
struct TelemetryAllAccountsEvent {
  TelemetryComponentType component_type{};
  TelemetryComponentName component_name{};
  std::optional<TelemetrySource> source;
  std::optional<TelemetryCategory> category;
  friend bool operator==(const TelemetryAllAccountsEvent&,
                         const TelemetryAllAccountsEvent&) = default;
};
struct TelemetryBackgroundActionEvent {
  TelemetryBackgroundAction name{};
  std::optional<TelemetryCategory> category;
  friend bool operator==(const TelemetryBackgroundActionEvent&,
                         const TelemetryBackgroundActionEvent&) = default;
};

// One type per variant, so that each has its own name in messages.
struct TelemetryClick : TelemetryAccountEvent {};
struct TelemetryClickAllAccounts : TelemetryAllAccountsEvent {};
struct TelemetryView : TelemetryAccountEvent {};
struct TelemetryViewAllAccounts : TelemetryAllAccountsEvent {};
struct TelemetryInput : TelemetryAccountEvent {};
struct TelemetryInputAllAccounts : TelemetryAllAccountsEvent {};

using TelemetryEventRequest =
    std::variant<TelemetryClick, TelemetryClickAllAccounts, TelemetryView, TelemetryViewAllAccounts,
                 TelemetryInput, TelemetryInputAllAccounts, TelemetryBackgroundActionEvent>;

}  // namespace qv::nm
