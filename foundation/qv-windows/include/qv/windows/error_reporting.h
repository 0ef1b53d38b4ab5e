// File: qv/windows/error_reporting.h
//
// Windows Error Reporting exclusions (WerAddExcludedApplication). On this
// machine an exclusion is recorded in the state store, where tests read it;
// a test may also make the call fail with a chosen HRESULT.
//
//   std::uint32_t hr = qv::windows::wer_add_excluded_application(path, /*all_users=*/false);
//   if (static_cast<std::int32_t>(hr) < 0) log(WindowsError::from_hresult(hr));
//   qv::windows::wer_exclusion(path);   // "user" (test check)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::windows {

// The HRESULT of the call: S_OK, or the failure set with
// `set_wer_add_excluded_result`, or the state store's failure.
std::uint32_t wer_add_excluded_application(std::string_view path, bool all_users);

// Test set-up and checks: the result later calls give (0 clears it), and
// the scope recorded for a path ("user" or "all").
void set_wer_add_excluded_result(std::uint32_t hresult);
std::optional<std::string> wer_exclusion(std::string_view path);

}  // namespace qv::windows
