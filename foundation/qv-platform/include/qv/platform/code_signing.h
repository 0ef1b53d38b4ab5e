// File: qv/platform/code_signing.h
//
// Whether a file is signed, and by whom: an executable locked together with
// the signature that came with it, its signatures verified against the
// machine's trust anchors, the name of its signer, and the verdict a caller
// keeps on a file that passed. Failures carry the HRESULTs the trust
// provider reports: a missing signature, a file changed after signing, an
// untrusted, expired or revoked chain are each their own code (see
// windows_error.h, namespace hresult).
//
//   auto file = qv::platform::LockedFile::new_process(server);
//   for (std::size_t i = 0; i < file->signature_count(); ++i)
//     if (!file->verify_signature(i, /*online=*/true)) fail();
//   auto name = qv::platform::certificate_simple_display_name(*file->signer());
//
// A `LockedFile` holds the file open with its signature as it was read, so
// the file that is checked is the file that runs and a later change of the
// signature changes nothing held: for a process, the open file must be the
// process's own image (else `Tampering`), and it must lie on an NTFS-class
// volume.
//
// On Windows the signature is the file's own (Authenticode) or the system
// catalog's. The POSIX back end keeps it as a detached CMS signature
// `<file>.sig` (DER) checked with OpenSSL against roots.pem and crls.pem of
// its system trust folder (/etc/quorvane/trust), which with every folder
// above it must belong to the administrator and be writable by nobody else
// (the emulated machine of a test build keeps them in the folder trust/ of
// its state directory); a trust file that others could write is ignored, so
// no state can make a signature pass that the administrator's anchors do not
// vouch for. Trust anchors and revocation lists of the emulated machine are
// set up through qv/platform/emulation.h.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/platform/file.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"
#include "qv/platform/process.h"

namespace qv::platform {

// An X.509 certificate (shared, immutable).
class Certificate {
 public:
  static Result<Certificate, WindowsError> from_der(const std::vector<std::uint8_t>& der);
  const std::vector<std::uint8_t>& der() const;
  // The serial number, most significant byte first, as encoded.
  std::vector<std::uint8_t> serial_number() const;
  // The issuer name as its DER encoding.
  std::vector<std::uint8_t> issuer_der() const;
  // Opaque to callers; the back end's certificate object.
  const void* native() const { return impl_.get(); }

 private:
  struct Impl;
  explicit Certificate(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
  friend struct CertificateAccess;
};

// The simple display name as UTF-8 text (invalid sequences replaced): the
// subject's common name, else its organisational unit, organisation or
// e-mail address; nullopt when empty.
std::optional<std::string> certificate_simple_display_name(const Certificate& cert);

struct FileSystemKind {
  enum class Kind { kNtfs, kFat32, kOther };
  Kind kind = Kind::kOther;
  std::string name;  // kOther: as reported
  friend bool operator==(const FileSystemKind&, const FileSystemKind&) = default;
};
// "NTFS", "FAT32", "Other(\"exFAT\")".
std::string debug_text(const FileSystemKind& k);

struct CertificateError {
  enum class Kind { kWinApi, kInvalidPublisher, kTampering, kUnsupportedFileSystem };
  Kind kind = Kind::kWinApi;
  WindowsError error;  // kWinApi only
  // For the caller's log, not compared: the volume's file system
  // (kUnsupportedFileSystem), and whether the file could not be opened (kWinApi).
  FileSystemKind file_system;
  bool unopened = false;

  static CertificateError win_api(WindowsError e) { return {Kind::kWinApi, std::move(e)}; }
  static CertificateError of(Kind k) { return {k, {}}; }
  static CertificateError unsupported(FileSystemKind fs) {
    return {Kind::kUnsupportedFileSystem, {}, std::move(fs)};
  }
  friend bool operator==(const CertificateError& a, const CertificateError& b) {
    return a.kind == b.kind && (a.kind != Kind::kWinApi || a.error == b.error);
  }
};
// "WinApi(Error HRESULT(0x800B0100))", "Tampering", ...
std::string debug_text(const CertificateError& e);

struct CodeSignature;  // the back end's, as read with the file

class LockedFile {
 public:
  // Opens an existing file for reading, with its signature.
  static Result<LockedFile, CertificateError> new_file(std::string_view path);
  // Opens the image of a running process; `Tampering` when the file at the
  // image path is not the image that runs or the path changed meanwhile.
  static Result<LockedFile, CertificateError> new_process(const platform::ProcessHandle& process);
  // The same, from `image_path`: the process's image path as the caller read
  // it before this call. The path is read again once the file is open, and
  // both must agree.
  static Result<LockedFile, CertificateError> new_process(const platform::ProcessHandle& process,
                                                          std::string image_path);

  const std::string& path() const { return path_; }
  const File& file() const { return file_; }

  // The number of signatures held (primary and secondary); 0 when there is
  // none or it is malformed.
  std::size_t signature_count() const;
  // Verifies signature number `index` (0 = primary) over the bytes of the
  // file and gives its signer. `online` permits fetching revocation data;
  // the POSIX back end checks revocation against the trust folder's
  // crls.pem in both modes.
  Result<Certificate, WindowsError> verify_signature(std::size_t index, bool online) const;
  // The signer of the primary signature held, without any verification.
  Result<Certificate, WindowsError> signer() const;

 private:
  LockedFile(std::string path, File file, std::shared_ptr<const CodeSignature> sig)
      : path_(std::move(path)), file_(std::move(file)), signature_(std::move(sig)) {}
  std::string path_;
  File file_;
  std::shared_ptr<const CodeSignature> signature_;
};

// The signer of the primary signature of the file at `path`, without any
// verification.
Result<Certificate, WindowsError> file_signer_certificate(std::string_view path);

// Reads the code signature of the open `file` and verifies every signer of
// it over the file's bytes (from offset 0); the primary signer. A file
// without a signature of its own may be signed in the machine's catalog
// instead (files the machine's owner installed).
Result<Certificate, WindowsError> verify_file_signatures(const File& file, bool online = true);

// The verdict on a file whose signatures all verified and whose signer is
// the maker, with the file as it was then: a later check that finds the
// same, unchanged file can take the verdict instead of verifying again.
struct MakerSignedFile {
  FileStamp stamp;
};
// Whether the open `file`, as it is now, is the very file of the verdict,
// unchanged.
bool verdict_holds_for(const MakerSignedFile& verdict, const File& file);
// Whether the file `path` names now is that very file, unchanged; one look
// at the path, for a caller that needs no file open.
bool verdict_holds_for(const MakerSignedFile& verdict, std::string_view path);

}  // namespace qv::platform
