#include "qv/platform/machine.h"

#include <windows.h>
// windows.h first: the installer, security and NT declarations build on it.
#include <msi.h>
#include <ntsecapi.h>
#include <roapi.h>
#include <winstring.h>
#include <sddl.h>
#include <winternl.h>

#include "internal_win.h"
#include "qv/platform/process.h"
#include "qv/platform/security.h"

namespace qv::platform {

namespace {

// The package manager of the Windows Runtime is not reached by this back
// end: its queries fail as a class that is not registered, which callers
// treat as a machine without further package volumes.
constexpr std::uint32_t kClassNotRegistered = 0x80040154;
constexpr wchar_t kPackageManagerClass[] = L"Windows.Management.Deployment.PackageManager";

WindowsError no_package_manager() { return WindowsError::from_hresult(kClassNotRegistered); }

std::optional<std::string> sid_text(PSID sid) {
  LPWSTR text = nullptr;
  if (sid == nullptr || !ConvertSidToStringSidW(sid, &text)) return std::nullopt;
  std::string out = internal::narrow(text);
  LocalFree(text);
  return out;
}

Result<std::optional<std::string>, WindowsError> product_type() {
  using GetVersion = LONG(WINAPI*)(OSVERSIONINFOEXW*);
  static const auto get = reinterpret_cast<GetVersion>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  if (!get) return Err(WindowsError::from_win32(win32::kNotSupported));
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (get(&info) < 0) return Err(WindowsError::from_win32(win32::kNotSupported));
  return std::optional<std::string>(std::to_string(info.wProductType));
}

Result<std::optional<std::string>, WindowsError> dns_domain() {
  DWORD size = 0;
  GetComputerNameExW(ComputerNameDnsDomain, nullptr, &size);
  std::wstring name(size, L'\0');
  if (!GetComputerNameExW(ComputerNameDnsDomain, name.data(), &size)) {
    return Err(internal::last_error());
  }
  name.resize(size);
  if (name.empty()) return std::optional<std::string>();
  return std::optional<std::string>(internal::narrow(name));
}

Result<std::optional<std::string>, WindowsError> primary_domain_sid() {
  LSA_OBJECT_ATTRIBUTES attrs{};
  LSA_HANDLE policy = nullptr;
  NTSTATUS st = LsaOpenPolicy(nullptr, &attrs, POLICY_VIEW_LOCAL_INFORMATION, &policy);
  if (st != 0) return Err(WindowsError::from_ntstatus(static_cast<std::uint32_t>(st)));
  PVOID info = nullptr;
  st = LsaQueryInformationPolicy(policy, PolicyPrimaryDomainInformation, &info);
  LsaClose(policy);
  if (st != 0) return Err(WindowsError::from_ntstatus(static_cast<std::uint32_t>(st)));
  auto out = sid_text(static_cast<POLICY_PRIMARY_DOMAIN_INFO*>(info)->Sid);
  LsaFreeMemory(info);
  return out;
}

}  // namespace

namespace internal {

HRESULT probe_runtime_class(const wchar_t* class_name) {
  HRESULT init = RoInitialize(RO_INIT_MULTITHREADED);
  HSTRING name = nullptr;
  HRESULT hr = WindowsCreateString(class_name, static_cast<UINT32>(wcslen(class_name)), &name);
  if (SUCCEEDED(hr)) {
    IInspectable* factory = nullptr;
    hr = RoGetActivationFactory(name, __uuidof(IInspectable), reinterpret_cast<void**>(&factory));
    if (factory) factory->Release();
    WindowsDeleteString(name);
  }
  if (SUCCEEDED(init)) RoUninitialize();
  return hr;
}

}  // namespace internal

Result<std::vector<PackageVolume>, WindowsError> package_volumes() {
  return Err(no_package_manager());
}

// A system without the package manager (wine) has no package installed;
// where the class is there, the query this back end cannot make fails.
Result<std::vector<InstalledPackage>, WindowsError> installed_packages() {
  const HRESULT hr = internal::probe_runtime_class(kPackageManagerClass);
  if (static_cast<std::uint32_t>(hr) == kClassNotRegistered) return std::vector<InstalledPackage>();
  return Err(WindowsError::from_hresult(
      static_cast<std::uint32_t>(SUCCEEDED(hr) ? E_NOTIMPL : hr)));
}

Result<std::optional<InstalledPackage>, WindowsError> package_of_image(std::string_view) {
  return Err(no_package_manager());
}

Result<std::string, WindowsError> msi_get_product_code(std::string_view component_code) {
  QV_ASSIGN_OR_RETURN(std::wstring component, internal::widen_strict(component_code));
  wchar_t product[39] = {};
  const UINT rc = MsiGetProductCodeW(component.c_str(), product);
  if (rc != ERROR_SUCCESS) return Err(WindowsError::from_win32(rc));
  return internal::narrow(product);
}

// The machine's facts are the system's own; nothing here can change them.
Status<WindowsError> set_system_value(std::string_view, std::string_view) {
  return Err(WindowsError::from_win32(win32::kNotSupported));
}

Result<std::optional<std::string>, WindowsError> system_value(std::string_view name) {
  if (name == "product_type") return product_type();
  if (name == "dns_domain") return dns_domain();
  if (name == "primary_domain_sid") return primary_domain_sid();
  if (name == "user_sid") {
    QV_ASSIGN_OR_RETURN(unsigned uid, process_uid(ProcessHandle::current()));
    return std::optional<std::string>(user_sid_of_uid(uid).to_string());
  }
  return std::optional<std::string>();
}

}  // namespace qv::platform
