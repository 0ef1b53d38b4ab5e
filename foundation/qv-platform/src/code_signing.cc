#include "code_signing_internal.h"

#include "qv/platform/code_signing.h"
#include "qv/platform/path_text.h"
#include "qv/text.h"

namespace qv::platform {

using platform::ProcessHandle;

std::optional<std::string> certificate_simple_display_name(const Certificate& cert) {
  auto name = raw_simple_display_name(cert);
  if (!name) return std::nullopt;
  return to_valid_utf8(*name);
}

std::string debug_text(const CertificateError& e) {
  switch (e.kind) {
    case CertificateError::Kind::kWinApi:
      return "WinApi(" + fmt_windows_error(e.error) + ")";
    case CertificateError::Kind::kInvalidPublisher:
      return "InvalidPublisher";
    case CertificateError::Kind::kTampering:
      return "Tampering";
    case CertificateError::Kind::kUnsupportedFileSystem:
      return "UnsupportedFileSystem";
  }
  return "WinApi";
}

std::string debug_text(const FileSystemKind& k) {
  switch (k.kind) {
    case FileSystemKind::Kind::kNtfs:
      return "NTFS";
    case FileSystemKind::Kind::kFat32:
      return "FAT32";
    case FileSystemKind::Kind::kOther: {
      std::string out = "Other(\"";
      for (char c : k.name) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
      }
      return out + "\")";
    }
  }
  return "Other";
}

FileSystemKind parse_file_system_kind(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (upper == "NTFS") return {FileSystemKind::Kind::kNtfs, {}};
  if (upper == "FAT32") return {FileSystemKind::Kind::kFat32, {}};
  return {FileSystemKind::Kind::kOther, std::string(name)};
}

namespace {

Result<File, CertificateError> open_for_lock(const std::string& path) {
  auto file = File::open_for_reading(path);
  if (!file) {
    // Anything but a regular file is refused without a log line.
    if (file.error().description == kNotRegular) {
      return Err(CertificateError::win_api(WindowsError::from_win32(win32::kAccessDenied)));
    }
    auto e = CertificateError::win_api(WindowsError::from_io_error(io_error_from(file.error())));
    e.unopened = true;
    return Err(std::move(e));
  }
  return std::move(*file);
}

}  // namespace

Result<LockedFile, CertificateError> LockedFile::new_file(std::string_view path) {
  std::string p(path);
  QV_ASSIGN_OR_RETURN(auto file, open_for_lock(p));
  auto sig = file_code_signature(file);
  if (!sig) return Err(CertificateError::win_api(sig.error()));
  return LockedFile(std::move(p), std::move(file),
                    std::make_shared<const CodeSignature>(std::move(*sig)));
}

Result<LockedFile, CertificateError> LockedFile::new_process(
    const platform::ProcessHandle& process) {
  auto first = platform::process_image_path(process);
  if (!first) return Err(CertificateError::win_api(first.error()));
  return new_process(process, std::move(*first));
}

Result<LockedFile, CertificateError> LockedFile::new_process(const platform::ProcessHandle& process,
                                                             std::string image_path) {
  const std::string& first = image_path;
  QV_ASSIGN_OR_RETURN(auto file, new_file(first));
  // The path and the running image's identity, read together once the file
  // is open.
  auto second = platform::process_image(process);
  if (!second) return Err(CertificateError::win_api(second.error()));
  if (!platform::path_equal(first, second->path)) {
    return Err(CertificateError::of(CertificateError::Kind::kTampering));
  }
  // The open file must be the image that runs, not a file moved in its place.
  auto opened = file.file().identity();
  if (!opened) return Err(CertificateError::win_api(opened.error()));
  if (second->identity.image.identity != *opened) {
    return Err(CertificateError::of(CertificateError::Kind::kTampering));
  }
  auto fs_name = file.file().volume_file_system_name();
  if (!fs_name) return Err(CertificateError::win_api(fs_name.error()));
  auto kind = parse_file_system_kind(*fs_name);
  if (kind.kind != FileSystemKind::Kind::kNtfs) {
    return Err(CertificateError::unsupported(std::move(kind)));
  }
  return file;
}

std::size_t LockedFile::signature_count() const { return platform::signature_count(*signature_); }

Result<Certificate, WindowsError> LockedFile::verify_signature(std::size_t index,
                                                               bool online) const {
  return verify_file_signature_at(file_, *signature_, index, online);
}

Result<Certificate, WindowsError> LockedFile::signer() const {
  return signature_signer(*signature_);
}

Result<Certificate, WindowsError> file_signer_certificate(std::string_view path) {
  QV_ASSIGN_OR_RETURN(auto file, File::open_for_reading(path));
  QV_ASSIGN_OR_RETURN(auto sig, file_code_signature(file));
  return signature_signer(sig);
}

Result<Certificate, WindowsError> verify_file_signatures(const File& file, bool online) {
  QV_ASSIGN_OR_RETURN(auto sig, file_code_signature(file));
  QV_ASSIGN_OR_RETURN(auto verified, verify_file_signature(file, sig, online));
  return std::move(verified.signer);
}

bool verdict_holds_for(const MakerSignedFile& verdict, const File& file) {
  auto stamp = file.stamp();
  return stamp && *stamp == verdict.stamp;
}

bool verdict_holds_for(const MakerSignedFile& verdict, std::string_view path) {
  auto stamp = file_stamp(path);
  return stamp && *stamp == verdict.stamp;
}

}  // namespace qv::platform
