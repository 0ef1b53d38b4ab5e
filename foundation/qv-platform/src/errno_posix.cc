// errno values as the Windows errors that the POSIX back end reports.
#include <asio/error.hpp>

#include <cerrno>
#include <system_error>

#include "internal.h"

namespace qv::platform {

WindowsError error_from_errno(int err) { return WindowsError::from_win32(win32_from_errno(err)); }

WindowsError error_from_last_errno() { return error_from_errno(errno); }

IoError io_error_from_errno(int err) { return io_error_from(error_from_errno(err)); }

// Asio's system codes here are errno values, in a category of Asio's own.
IoError io_error_from(const std::error_code& ec) {
  if (ec.category() == std::generic_category() || ec.category() == std::system_category() ||
      ec.category() == asio::error::get_system_category())
    return IoError::from_errno(ec.value());
  return IoError::with_message(IoErrorKind::kOther, ec.message());
}

std::uint32_t win32_from_errno(int err) {
  switch (err) {
    case 0:
      return win32::kSuccess;
    case ENOENT:
      return win32::kFileNotFound;
    case ENOTDIR:
      return win32::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return win32::kAccessDenied;
    case EBADF:
      return win32::kInvalidHandle;
    case ENOMEM:
      return win32::kNotEnoughMemory;
    case EBUSY:
    case ETXTBSY:
      return win32::kSharingViolation;
    case EEXIST:
      return win32::kAlreadyExists;
    case EINVAL:
    case ESRCH:
      return win32::kInvalidParameter;
    case EPIPE:
    case ECONNRESET:
      return win32::kBrokenPipe;
    case ENAMETOOLONG:
      return win32::kFilenameExcedRange;
    case ENOTEMPTY:
      return win32::kDirNotEmpty;
    case ECONNREFUSED:
      return win32::kFileNotFound;  // no server listens on the pipe
    case EAGAIN:
      return win32::kPipeBusy;
    case ENOTCONN:
      return win32::kPipeNotConnected;
    case ENOSPC:
      return 112;  // ERROR_DISK_FULL
    case ELOOP:
      return 1921;  // ERROR_CANT_RESOLVE_FILENAME
    case EISDIR:
      return win32::kAccessDenied;
    case ENOSYS:
    case EOPNOTSUPP:
      return win32::kNotSupported;
    default:
      return 31;  // ERROR_GEN_FAILURE
  }
}

}  // namespace qv::platform
