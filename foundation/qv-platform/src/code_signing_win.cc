#include "code_signing_internal.h"

#include <windows.h>
// windows.h first: the trust-provider declarations build on it.
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>
// wintrust.h first: the catalog declarations build on it.
#include <mscat.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal_win.h"

namespace qv::platform {

// A certificate context of crypt32 and its encoding.
struct Certificate::Impl {
  PCCERT_CONTEXT context = nullptr;
  std::vector<std::uint8_t> der;
  ~Impl() {
    if (context) CertFreeCertificateContext(context);
  }
};

struct CertificateAccess {
  // Takes a reference of its own on `context`.
  static Certificate wrap(PCCERT_CONTEXT context) {
    auto impl = std::make_shared<Certificate::Impl>();
    impl->context = CertDuplicateCertificateContext(context);
    impl->der.assign(context->pbCertEncoded, context->pbCertEncoded + context->cbCertEncoded);
    return Certificate(std::move(impl));
  }
  static PCCERT_CONTEXT get(const Certificate& c) { return c.impl_->context; }
};

// Where a file without a signature of its own is listed in the system's
// catalogs: the catalog file, the file's hash as the catalogs index it, and
// the hash's algorithm.
struct CatalogMember {
  std::wstring catalog_file;
  std::vector<BYTE> hash;
  bool sha256 = false;
};

// The signature's signers: the embedded signature's primary first, then
// each nested one; or the catalog's signer, and where the catalog lists
// the file.
struct ParsedSignatures {
  std::vector<Certificate> signers;
  std::optional<CatalogMember> catalog;
};

namespace {

constexpr char kNestedSignatureOid[] = "1.3.6.1.4.1.311.2.4.1";

// Windows 8 added the choice of one signature among several to the trust
// call's data (a field after dwUIContext); this toolchain's headers predate
// it, so the extended form is spelt out here from its documentation.
struct SignatureSettings {
  DWORD cbStruct;
  DWORD dwIndex;
  DWORD dwFlags;
  DWORD cSecondarySigs;
  DWORD dwVerifiedSigIndex;
  void* pCryptoPolicy;
};
constexpr DWORD kVerifySpecific = 0x1;        // WSS_VERIFY_SPECIFIC
constexpr DWORD kGetSecondarySigCount = 0x2;  // WSS_GET_SECONDARY_SIG_COUNT

struct TrustData {
  WINTRUST_DATA base;
  SignatureSettings* pSignatureSettings;
};

// The signer certificate of signer 0 of a decoded message.
std::optional<Certificate> signer_of(HCRYPTMSG msg, HCERTSTORE store) {
  DWORD size = 0;
  if (!CryptMsgGetParam(msg, CMSG_SIGNER_CERT_INFO_PARAM, 0, nullptr, &size)) return std::nullopt;
  std::vector<std::uint8_t> buf(size);
  if (!CryptMsgGetParam(msg, CMSG_SIGNER_CERT_INFO_PARAM, 0, buf.data(), &size)) {
    return std::nullopt;
  }
  auto* info = reinterpret_cast<CERT_INFO*>(buf.data());
  PCCERT_CONTEXT cert = CertFindCertificateInStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                                   0, CERT_FIND_SUBJECT_CERT, info, nullptr);
  if (!cert) return std::nullopt;
  Certificate out = CertificateAccess::wrap(cert);
  CertFreeCertificateContext(cert);
  return out;
}

// The nested signatures of signer 0 (its unauthenticated attributes).
void add_nested(HCRYPTMSG msg, std::vector<Certificate>& into, int depth) {
  if (depth > 4) return;
  DWORD size = 0;
  if (!CryptMsgGetParam(msg, CMSG_SIGNER_UNAUTH_ATTR_PARAM, 0, nullptr, &size) ||
      size < sizeof(CRYPT_ATTRIBUTES)) {
    return;
  }
  std::vector<std::uint8_t> buf(size);
  if (!CryptMsgGetParam(msg, CMSG_SIGNER_UNAUTH_ATTR_PARAM, 0, buf.data(), &size)) return;
  const auto* attrs = reinterpret_cast<const CRYPT_ATTRIBUTES*>(buf.data());
  for (DWORD i = 0; i < attrs->cAttr; ++i) {
    const char* oid = attrs->rgAttr[i].pszObjId;
    if (oid == nullptr || std::string_view(oid) != kNestedSignatureOid) continue;
    for (DWORD k = 0; k < attrs->rgAttr[i].cValue; ++k) {
      const CRYPT_ATTR_BLOB& blob = attrs->rgAttr[i].rgValue[k];
      HCRYPTMSG nested =
          CryptMsgOpenToDecode(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, 0, 0, nullptr, nullptr);
      if (!nested) continue;
      if (CryptMsgUpdate(nested, blob.pbData, blob.cbData, TRUE)) {
        HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MSG,
                                         X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, 0, nested);
        if (store) {
          if (auto s = signer_of(nested, store)) into.push_back(std::move(*s));
          CertCloseStore(store, 0);
        }
        add_nested(nested, into, depth + 1);
      }
      CryptMsgClose(nested);
    }
  }
}

// The SHA-256 forms of the catalog calls arrived with Windows 8; they are
// looked up, so that a system without them (wine) still loads this library
// and keeps to the SHA-1 forms.
template <class Fn>
Fn wintrust_export(const char* name) {
  return reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"wintrust.dll"), name)));
}
using AcquireContext2 = BOOL(WINAPI*)(HCATADMIN*, const GUID*, const WCHAR*,
                                      const CERT_STRONG_SIGN_PARA*, DWORD);
using CalcHash2 = BOOL(WINAPI*)(HCATADMIN, HANDLE, DWORD*, BYTE*, DWORD);

// A catalog administration context of one hash algorithm, released with it.
class CatalogAdmin {
 public:
  // SHA-256 (Windows 8 and later: the catalogs' own since) or SHA-1 (older
  // catalogs); nullopt when the system cannot serve the algorithm.
  static std::optional<CatalogAdmin> acquire(bool sha256) {
    static const auto acquire2 = wintrust_export<AcquireContext2>("CryptCATAdminAcquireContext2");
    HCATADMIN admin = nullptr;
    if (sha256 && !acquire2) return std::nullopt;
    const bool ok = sha256 ? acquire2(&admin, nullptr, L"SHA256", nullptr, 0)
                           : CryptCATAdminAcquireContext(&admin, nullptr, 0);
    if (!ok) return std::nullopt;
    return CatalogAdmin(admin);
  }
  CatalogAdmin(CatalogAdmin&& o) noexcept : admin_(std::exchange(o.admin_, nullptr)) {}
  CatalogAdmin& operator=(CatalogAdmin&& o) noexcept {
    std::swap(admin_, o.admin_);
    return *this;
  }
  ~CatalogAdmin() {
    if (admin_) CryptCATAdminReleaseContext(admin_, 0);
  }
  HCATADMIN get() const { return admin_; }

 private:
  explicit CatalogAdmin(HCATADMIN admin) : admin_(admin) {}
  HCATADMIN admin_;
};

// The file's hash as the catalogs of `admin`'s algorithm index it. The
// SHA-256 form arrived with Windows 8 and is looked up, so that a system
// without it (wine) still loads this library.
std::optional<std::vector<BYTE>> catalog_hash(const CatalogAdmin& admin, bool sha256, HANDLE file) {
  using CalcHash2 = BOOL(WINAPI*)(HCATADMIN, HANDLE, DWORD*, BYTE*, DWORD);
  static const auto calc2 = reinterpret_cast<CalcHash2>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"wintrust.dll"), "CryptCATAdminCalcHashFromFileHandle2")));
  if (sha256 && !calc2) return std::nullopt;
  DWORD size = 0;
  const auto calc = [&](BYTE* into) {
    return sha256 ? calc2(admin.get(), file, &size, into, 0)
                  : CryptCATAdminCalcHashFromFileHandle(file, &size, into, 0);
  };
  if (!calc(nullptr) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
  if (size == 0) return std::nullopt;
  std::vector<BYTE> hash(size);
  if (!calc(hash.data())) return std::nullopt;
  hash.resize(size);
  return hash;
}

// The catalog that lists the open file, SHA-256 catalogs first; nullopt
// when none does (the file is then unsigned).
std::optional<CatalogMember> find_in_catalogs(HANDLE file) {
  for (bool sha256 : {true, false}) {
    auto admin = CatalogAdmin::acquire(sha256);
    if (!admin) continue;
    auto hash = catalog_hash(*admin, sha256, file);
    if (!hash) continue;
    HCATINFO info = CryptCATAdminEnumCatalogFromHash(admin->get(), hash->data(),
                                                     static_cast<DWORD>(hash->size()), 0, nullptr);
    if (!info) continue;
    CATALOG_INFO catalog{};
    catalog.cbStruct = sizeof catalog;
    const bool named = CryptCATCatalogInfoFromContext(info, &catalog, 0);
    CryptCATAdminReleaseCatalogContext(admin->get(), info, 0);
    if (named) return CatalogMember{catalog.wszCatalogFile, std::move(*hash), sha256};
  }
  return std::nullopt;
}

// A catalog's member tag: the file's hash in upper-case hexadecimal.
std::wstring member_tag(const std::vector<BYTE>& hash) {
  static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring tag;
  for (BYTE b : hash) {
    tag.push_back(kDigits[b >> 4]);
    tag.push_back(kDigits[b & 0xF]);
  }
  return tag;
}

// The path of the file behind the handle: the file held, not whatever its
// opening path names now.
Result<std::wstring, WindowsError> final_path_of(const File& file) {
  std::wstring path(MAX_PATH * 4, L'\0');
  const DWORD n = GetFinalPathNameByHandleW(FileAccess::get(file), path.data(),
                                            static_cast<DWORD>(path.size()), 0);
  if (n == 0 || n >= path.size()) return Err(internal::last_error());
  path.resize(n);
  return path;
}

// The signer's chain as the system's chain engine builds it (the message's
// certificates helping): it must end in a root of the machine's trusted
// roots, with every signature on the way good. The trust provider already
// asks this; asked again here, a provider that takes any root for trusted
// (as wine's does) cannot pass an untrusted chain.
Status<WindowsError> check_signer_chain(PCCERT_CONTEXT signer) {
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  if (!CertGetCertificateChain(nullptr, signer, nullptr, signer->hCertStore, &para, 0, nullptr,
                               &chain)) {
    return Err(internal::last_error());
  }
  const DWORD errors = chain->TrustStatus.dwErrorStatus;
  CertFreeCertificateChain(chain);
  if ((errors & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN)) != 0) {
    return Err(WindowsError::from_hresult(hresult::kCertUntrustedRoot));
  }
  if ((errors & CERT_TRUST_IS_NOT_SIGNATURE_VALID) != 0) {
    return Err(WindowsError::from_hresult(static_cast<std::uint32_t>(TRUST_E_CERT_SIGNATURE)));
  }
  return {};
}

// The trust provider's verdict on signature `index` of the open file, or on
// its listing in `catalog`.
Result<Certificate, WindowsError> verify_at(const File& file, const std::wstring& path,
                                            std::size_t index, bool online,
                                            std::size_t* secondary_count,
                                            const CatalogMember* catalog = nullptr) {
  WINTRUST_FILE_INFO file_info{};
  file_info.cbStruct = sizeof file_info;
  file_info.pcwszFilePath = path.c_str();
  file_info.hFile = FileAccess::get(file);

  // The catalog's own context of the hash's algorithm serves the check.
  std::optional<CatalogAdmin> admin;
  std::vector<BYTE> hash;
  std::wstring tag;
  WINTRUST_CATALOG_INFO catalog_info{};
  if (catalog) {
    admin = CatalogAdmin::acquire(catalog->sha256);
    if (!admin) return Err(internal::last_error());
    hash = catalog->hash;
    tag = member_tag(hash);
    catalog_info.cbStruct = sizeof catalog_info;
    catalog_info.pcwszCatalogFilePath = catalog->catalog_file.c_str();
    catalog_info.pcwszMemberTag = tag.c_str();
    catalog_info.pcwszMemberFilePath = path.c_str();
    catalog_info.hMemberFile = FileAccess::get(file);
    catalog_info.pbCalculatedFileHash = hash.data();
    catalog_info.cbCalculatedFileHash = static_cast<DWORD>(hash.size());
    catalog_info.hCatAdmin = admin->get();
  }

  SignatureSettings settings{};
  settings.cbStruct = sizeof settings;
  settings.dwIndex = static_cast<DWORD>(index);
  settings.dwFlags = kVerifySpecific | kGetSecondarySigCount;

  TrustData extended{};
  extended.pSignatureSettings = &settings;
  WINTRUST_DATA& data = extended.base;
  data.cbStruct = sizeof extended;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
  if (catalog) {
    data.dwUnionChoice = WTD_CHOICE_CATALOG;
    data.pCatalog = &catalog_info;
  } else {
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file_info;
  }
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN | (online ? 0 : WTD_CACHE_ONLY_URL_RETRIEVAL);

  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  std::optional<Certificate> signer;
  Status<WindowsError> chain_status;
  if (status == 0) {
    CRYPT_PROVIDER_DATA* prov = WTHelperProvDataFromStateData(data.hWVTStateData);
    CRYPT_PROVIDER_SGNR* sgnr = prov ? WTHelperGetProvSignerFromChain(prov, 0, FALSE, 0) : nullptr;
    if (sgnr && sgnr->csCertChain > 0 && sgnr->pasCertChain[0].pCert) {
      signer = CertificateAccess::wrap(sgnr->pasCertChain[0].pCert);
      chain_status = check_signer_chain(sgnr->pasCertChain[0].pCert);
    }
    if (secondary_count) *secondary_count = settings.cSecondarySigs;
  }
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  if (status != 0) return Err(WindowsError::from_hresult(static_cast<std::uint32_t>(status)));
  if (!signer) return Err(WindowsError::from_hresult(hresult::kTrustNoSignerCert));
  if (!chain_status) return Err(chain_status.error());
  return std::move(*signer);
}

}  // namespace

Result<Certificate, WindowsError> Certificate::from_der(const std::vector<std::uint8_t>& der) {
  PCCERT_CONTEXT c =
      CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
  if (!c) return Err(internal::last_error());
  Certificate out = CertificateAccess::wrap(c);
  CertFreeCertificateContext(c);
  return out;
}

const std::vector<std::uint8_t>& Certificate::der() const { return impl_->der; }

// crypt32 keeps the serial least significant byte first.
std::vector<std::uint8_t> Certificate::serial_number() const {
  const CRYPT_INTEGER_BLOB& s = impl_->context->pCertInfo->SerialNumber;
  return std::vector<std::uint8_t>(std::make_reverse_iterator(s.pbData + s.cbData),
                                   std::make_reverse_iterator(s.pbData));
}

std::vector<std::uint8_t> Certificate::issuer_der() const {
  const CERT_NAME_BLOB& n = impl_->context->pCertInfo->Issuer;
  return std::vector<std::uint8_t>(n.pbData, n.pbData + n.cbData);
}

std::optional<std::string> raw_simple_display_name(const Certificate& cert) {
  wchar_t name[512] = {};
  const DWORD n = CertGetNameStringW(CertificateAccess::get(cert), CERT_NAME_SIMPLE_DISPLAY_TYPE, 0,
                                     nullptr, name, 512);
  if (n <= 1) return std::nullopt;
  return internal::narrow(std::wstring_view(name, n - 1));
}

// The signature is embedded in the file (Authenticode), or else the
// signature of the system catalog that lists the file's hash; it is decoded
// at once, so a later change of the file changes nothing here.
Result<CodeSignature, WindowsError> file_code_signature(const File& file) {
  QV_ASSIGN_OR_RETURN(std::wstring wide, final_path_of(file));
  HCERTSTORE store = nullptr;
  HCRYPTMSG msg = nullptr;
  DWORD encoding = 0, content = 0, format = 0;
  CodeSignature out;
  out.parsed = std::make_shared<ParsedSignatures>();
  std::optional<CatalogMember> catalog;
  if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, wide.c_str(),
                        CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED, CERT_QUERY_FORMAT_FLAG_BINARY,
                        0, &encoding, &content, &format, &store, &msg, nullptr)) {
    // No embedded signature: the file may still be listed in a catalog,
    // whose own signature is then the file's.
    catalog = find_in_catalogs(FileAccess::get(file));
    if (!catalog) return out;
    if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, catalog->catalog_file.c_str(),
                          CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED, CERT_QUERY_FORMAT_FLAG_BINARY, 0,
                          &encoding, &content, &format, &store, &msg, nullptr)) {
      return out;
    }
  }
  if (!msg || !store) {
    if (msg) CryptMsgClose(msg);
    if (store) CertCloseStore(store, 0);
    return out;
  }
  DWORD size = 0;
  if (CryptMsgGetParam(msg, CMSG_ENCODED_MESSAGE, 0, nullptr, &size)) {
    std::vector<std::uint8_t> der(size);
    if (CryptMsgGetParam(msg, CMSG_ENCODED_MESSAGE, 0, der.data(), &size)) {
      der.resize(size);
      out.der = std::move(der);
    }
  }
  auto parsed = std::make_shared<ParsedSignatures>();
  if (auto primary = signer_of(msg, store)) {
    parsed->signers.push_back(std::move(*primary));
    if (!catalog) add_nested(msg, parsed->signers, 0);
  }
  parsed->catalog = std::move(catalog);
  out.parsed = std::move(parsed);
  CryptMsgClose(msg);
  CertCloseStore(store, 0);
  return out;
}

Result<VerifiedSignature, WindowsError> verify_file_signature(const File& file,
                                                              const CodeSignature& signature,
                                                              bool online) {
  // The trust provider reads the signature from the file, or the catalog.
  QV_ASSIGN_OR_RETURN(std::wstring path, final_path_of(file));
  if (signature.parsed && signature.parsed->catalog) {
    QV_ASSIGN_OR_RETURN(Certificate signer,
                        verify_at(file, path, 0, online, nullptr, &*signature.parsed->catalog));
    return VerifiedSignature{std::move(signer), 0};
  }
  std::size_t secondary = 0;
  QV_ASSIGN_OR_RETURN(Certificate signer, verify_at(file, path, 0, online, &secondary));
  // Each further signature is verified too.
  for (std::size_t i = 1; i <= secondary; ++i) {
    QV_ASSIGN_OR_RETURN(Certificate other, verify_at(file, path, i, online, nullptr));
    (void)other;
  }
  return VerifiedSignature{std::move(signer), secondary};
}

std::size_t signature_count(const CodeSignature& signature) {
  return signature.parsed ? signature.parsed->signers.size() : 0;
}

Result<Certificate, WindowsError> verify_file_signature_at(const File& file,
                                                           const CodeSignature& signature,
                                                           std::size_t index, bool online) {
  if (index >= signature_count(signature)) {
    return Err(WindowsError::from_hresult(hresult::kTrustNoSignature));
  }
  QV_ASSIGN_OR_RETURN(std::wstring path, final_path_of(file));
  const CatalogMember* catalog = signature.parsed->catalog ? &*signature.parsed->catalog : nullptr;
  return verify_at(file, path, index, online, nullptr, catalog);
}

Result<Certificate, WindowsError> signature_signer(const CodeSignature& signature) {
  if (signature_count(signature) == 0) {
    return Err(WindowsError::from_hresult(hresult::kTrustNoSignature));
  }
  return signature.parsed->signers.front();
}

}  // namespace qv::platform
