/*
 * Answers the same machine questions from Windows itself, through the installer, version, computer
 * name, security policy and error-reporting calls. Functions looked up by name are resolved once
 * into function-local statics, and a missing one becomes an error result instead of keeping the
 * program from loading. Texts go in as UTF-16 and come back narrowed.
 */
#include "qv/platform/machine.h"

#include <windows.h>
// windows.h first: the installer, security and NT declarations build on it.
#include <msi.h>
#include <ntsecapi.h>
#include <objbase.h>
#include <sddl.h>
#include <winternl.h>

#include "internal_win.h"
#include "machine_internal.h"
#include "qv/platform/process.h"
#include "qv/platform/security.h"

namespace qv::platform {

namespace internal {

// Runs once per process, also when several threads arrive together, and later calls get the first
// result, even a failure. The cookie is dropped on purpose of the lifetime: without it the usage
// count cannot be lowered, so the multithreaded apartment stays until the process ends.
HRESULT keep_multithreaded_apartment() {
  using Increment = HRESULT(WINAPI*)(CO_MTA_USAGE_COOKIE*);
  static const HRESULT hr = [] {
    HMODULE ole32 = LoadLibraryExW(L"ole32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    auto increment = ole32 ? reinterpret_cast<Increment>(reinterpret_cast<void*>(
                                 GetProcAddress(ole32, "CoIncrementMTAUsage")))
                           : nullptr;
    if (!increment) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    CO_MTA_USAGE_COOKIE cookie = nullptr;
    return increment(&cookie);
  }();
  return hr;
}

}  // namespace internal

Result<std::string, WindowsError> msi_get_product_code(std::string_view component_code) {
  QV_ASSIGN_OR_RETURN(std::wstring component, internal::widen_strict(component_code));
  // A product code is a braced GUID of 38 characters; the 39th place is for the terminating null.
  wchar_t product[39] = {};
  const UINT rc = MsiGetProductCodeW(component.c_str(), product);
  if (rc != ERROR_SUCCESS) return Err(WindowsError::from_win32(rc));
  return internal::narrow(product);
}

// GetProductInfo for the running version (RtlGetVersion, which no
// compatibility shim changes).
Result<std::uint32_t, WindowsError> product_type() {
  using GetVersion = LONG(WINAPI*)(OSVERSIONINFOEXW*);
  // ntdll is loaded in every Windows process, so its handle can be taken without loading it.
  static const auto get = reinterpret_cast<GetVersion>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  if (!get) return Err(WindowsError::from_win32(win32::kNotSupported));
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  // The call returns an NTSTATUS, where negative values are failures.
  if (get(&info) < 0) return Err(WindowsError::from_win32(win32::kNotSupported));
  DWORD type = 0;
  if (!GetProductInfo(info.dwMajorVersion, info.dwMinorVersion, info.wServicePackMajor,
                      info.wServicePackMinor, &type)) {
    return std::uint32_t{0};  // PRODUCT_UNDEFINED
  }
  return static_cast<std::uint32_t>(type);
}

Result<std::string, WindowsError> dns_domain_name() {
  DWORD size = 0;
  // This call is meant to fail and only supplies the size, which counts the terminating null. On
  // success the second call sets the size without it: for "abc.de" first 7, then 6, so the resize
  // drops the null.
  GetComputerNameExW(ComputerNameDnsDomain, nullptr, &size);
  std::wstring name(size, L'\0');
  if (!GetComputerNameExW(ComputerNameDnsDomain, name.data(), &size)) {
    return Err(internal::last_error());
  }
  name.resize(size);
  return internal::narrow(name);
}

Result<std::optional<Sid>, WindowsError> primary_domain_sid() {
  LSA_OBJECT_ATTRIBUTES attrs{};
  LSA_HANDLE policy = nullptr;
  NTSTATUS st = LsaOpenPolicy(nullptr, &attrs, POLICY_VIEW_LOCAL_INFORMATION, &policy);
  if (st != 0) return Err(WindowsError::from_ntstatus(static_cast<std::uint32_t>(st)));
  PVOID info = nullptr;
  st = LsaQueryInformationPolicy(policy, PolicyPrimaryDomainInformation, &info);
  // Closed before the status is tested, so both outcomes release the handle. The returned
  // information is a separate buffer and stays valid until LsaFreeMemory.
  LsaClose(policy);
  if (st != 0) return Err(WindowsError::from_ntstatus(static_cast<std::uint32_t>(st)));
  PSID sid = static_cast<POLICY_PRIMARY_DOMAIN_INFO*>(info)->Sid;
  // A null SID means that the machine belongs to no domain, which is a success with an empty
  // value.
  Result<std::optional<Sid>, WindowsError> out = std::optional<Sid>();
  if (sid != nullptr) {
    if (!IsValidSid(sid)) {
      out = Err(WindowsError::from_win32(win32::kInvalidSid));
    } else {
      const auto* bytes = static_cast<const std::uint8_t*>(sid);
      out = Sid::from_bytes(std::span<const std::uint8_t>(bytes, GetLengthSid(sid)));
    }
  }
  // The SID lies inside this buffer, so it must be checked and read before this call; there is no
  // early return in between, so the buffer is freed on every path.
  LsaFreeMemory(info);
  return out;
}

// wer.dll from the system folder only; this toolchain's error-reporting
// header does not build on its own, so the one call is declared here.
std::uint32_t add_error_report_exclusion(std::string_view path, bool all_users) {
  auto wide = internal::widen_strict(path);
  if (!wide) return wide.error().hresult();
  using AddExcluded = HRESULT(WINAPI*)(PCWSTR, BOOL);
  static const auto add = [] {
    HMODULE wer = LoadLibraryExW(L"wer.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return wer ? reinterpret_cast<AddExcluded>(
                     reinterpret_cast<void*>(GetProcAddress(wer, "WerAddExcludedApplication")))
               : nullptr;
  }();
  // The result is an HRESULT in every case, with 0 for success, so a missing function is reported
  // as a code too.
  if (!add) return hresult_from_win32(win32::kNotSupported);
  return static_cast<std::uint32_t>(add(wide->c_str(), all_users ? TRUE : FALSE));
}

// The system's own answers need no view.
MachineSnapshot::MachineSnapshot() = default;
MachineSnapshot::~MachineSnapshot() = default;

}  // namespace qv::platform
