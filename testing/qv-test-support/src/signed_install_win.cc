#include <windows.h>
// windows.h first: the certificate and shell declarations build on it.
#include <shlobj.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "qv/testing/signed_install.h"

namespace qv::testing {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kUninstallKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvane";

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

fs::path local_app_data() {
  PWSTR raw = nullptr;
  fs::path out;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw))) out = raw;
  CoTaskMemFree(raw);
  return out;
}

fs::path installed_application_dir() { return local_app_data() / "Quorvane" / "app" / "8"; }

void install_signed_application(const fs::path& signed_dir) {
  const auto der = read_bytes(signed_dir / "trusted-ca.der");
  ASSERT_FALSE(der.empty()) << signed_dir;
  HCERTSTORE root =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  ASSERT_NE(root, nullptr);
  const BOOL added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(),
                                                      static_cast<DWORD>(der.size()),
                                                      CERT_STORE_ADD_USE_EXISTING, nullptr);
  CertCloseStore(root, 0);
  ASSERT_TRUE(added) << GetLastError();
  ASSERT_FALSE(local_app_data().empty());
  const fs::path install = installed_application_dir();
  std::error_code ec;
  fs::remove_all(install, ec);
  fs::create_directories(install);
  for (const char* name : {"Quorvane.exe", "Quorvane-BrowserSupport.exe"})
    fs::copy_file(signed_dir / "app" / name, install / name);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kUninstallKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void remove_signed_application() {
  RegDeleteKeyW(HKEY_CURRENT_USER, kUninstallKey);
  std::error_code ec;
  fs::remove_all(installed_application_dir(), ec);
}

}  // namespace qv::testing
