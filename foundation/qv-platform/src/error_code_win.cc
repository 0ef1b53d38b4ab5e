// Error codes of Asio's calls on the Win32 back end's streams.
#include <asio/error.hpp>

#include <system_error>

#include "qv/platform/windows_error.h"

namespace qv::platform {

// Asio's system codes here are Windows error numbers. Asio reports them in a
// category of its own on this back end, not in the standard library's.
IoError io_error_from(const std::error_code& ec) {
  if (ec.category() == asio::error::get_system_category() ||
      ec.category() == std::system_category())
    return io_error_from(WindowsError::from_win32(static_cast<std::uint32_t>(ec.value())));
  if (ec.category() == std::generic_category()) return IoError::from_errno(ec.value());
  return IoError::with_message(IoErrorKind::kOther, ec.message());
}

}  // namespace qv::platform
