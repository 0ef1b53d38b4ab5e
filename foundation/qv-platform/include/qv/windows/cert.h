// File: qv/windows/cert.h
//
// Locked files and their signatures. A `LockedFile` holds an executable open
// together with the signature that came with it, so the file that is checked
// is the file that runs: for a process, the open file must be the process's
// own image (else `Tampering`), and it must lie on an NTFS-class volume.
//
//   auto file = qv::windows::LockedFile::new_process(server);
//   auto cert = qv::windows::file_signer_certificate(*file);
//   auto name = qv::windows::cert_name_string(*cert, qv::windows::kCertNameSimpleDisplayType);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "qv/platform/code_signing.h"
#include "qv/platform/file.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"
#include "qv/platform/process.h"

namespace qv::windows {

using platform::WindowsError;

inline constexpr std::uint32_t kCertNameSimpleDisplayType = 4;

struct FileSystemKind {
  enum class Kind { kNtfs, kFat32, kOther };
  Kind kind = Kind::kOther;
  std::string name;  // kOther: as reported
  friend bool operator==(const FileSystemKind&, const FileSystemKind&) = default;
};
// "NTFS", "FAT32", "Other(\"exFAT\")".
std::string debug_text(const FileSystemKind& k);
FileSystemKind parse_file_system_kind(std::string_view name);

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
  const platform::File& file() const { return file_; }
  const platform::CodeSignature& signature() const { return signature_; }

 private:
  LockedFile(std::string path, platform::File file, platform::CodeSignature sig)
      : path_(std::move(path)), file_(std::move(file)), signature_(std::move(sig)) {}
  std::string path_;
  platform::File file_;
  platform::CodeSignature signature_;
};

// The verdict on a file whose signatures all verified and whose signer is
// the maker, with the file as it was then: a later check that finds the
// same, unchanged file can take the verdict instead of verifying again.
struct MakerSignedFile {
  platform::FileStamp stamp;
};
// Whether the open `file`, as it is now, is the very file of the verdict,
// unchanged.
bool verdict_holds_for(const MakerSignedFile& verdict, const platform::File& file);
// Whether the file `path` names now is that very file, unchanged; one look
// at the path, for a caller that needs no file open.
bool verdict_holds_for(const MakerSignedFile& verdict, std::string_view path);

// The signer of the primary signature: of a locked file (the signature held
// with it), or of the file at `path`.
Result<platform::Certificate, WindowsError> file_signer_certificate(const LockedFile& file);
Result<platform::Certificate, WindowsError> file_signer_certificate(std::string_view path);

// The certificate's name of the given type (4, the simple display name);
// nullopt when it is empty.
std::optional<std::string> cert_name_string(const platform::Certificate& cert,
                                            std::uint32_t name_type);

}  // namespace qv::windows
