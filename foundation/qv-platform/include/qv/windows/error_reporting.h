// File: qv/windows/error_reporting.h
//
// Windows Error Reporting exclusions (WerAddExcludedApplication).
//
//   std::uint32_t hr = qv::windows::wer_add_excluded_application(path, /*all_users=*/false);
//   if (static_cast<std::int32_t>(hr) < 0) log(WindowsError::from_hresult(hr));
#pragma once

#include <cstdint>
#include <string_view>

namespace qv::windows {

// The HRESULT of the call: S_OK or the failure.
std::uint32_t wer_add_excluded_application(std::string_view path, bool all_users);

}  // namespace qv::windows
