// File: qv/browser_support/settings.h
//
// The desktop application's settings, read only and afresh at every use:
// `settings.json` under <LocalAppData>/Quorvane/settings, as a flat map from
// the dotted setting name to its JSON value.
//
//   if (auto dir = qv::browser_support::app_data_dir()) {
//     auto settings = qv::browser_support::read_minimal_settings(*dir);
//     if (const auto* v = settings.get("security.authenticatedUnlock.enabled")) ...
//   }
//
// Reading never fails: a missing or invalid file logs one warning and gives
// an empty map.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "qv/json/value.h"

namespace qv::browser_support {

inline constexpr std::string_view kOtherTrustedAppsKey = "browsers.other-trusted-apps";
inline constexpr std::string_view kAuthenticatedUnlockKey = "security.authenticatedUnlock.enabled";

// <LocalAppData>/Quorvane: the known folder, else $LOCALAPPDATA, else none.
std::optional<std::filesystem::path> app_data_dir();
// <LocalAppData> alone, by the same rule.
std::optional<std::filesystem::path> local_app_data_dir();

class MinimalSettings {
 public:
  MinimalSettings() = default;
  // Every top-level member of the object `root` parsed from `text`; a name given twice keeps its
  // last value.
  MinimalSettings(std::shared_ptr<const std::string> text, json::Value root);

  // The member's value, or nullptr.
  const json::Value* get(std::string_view name) const;
  std::size_t size() const { return root_.size(); }

 private:
  std::shared_ptr<const std::string> text_;  // the values borrow from it
  json::Value root_ = json::Value::object();
};

MinimalSettings read_minimal_settings(const std::filesystem::path& data_dir);

// The member is the literal true.
bool authenticated_unlock_enabled(const MinimalSettings& settings);

}  // namespace qv::browser_support
