#include "qv/windows/error_reporting.h"

#include "qv/platform/machine.h"

namespace qv::windows {

std::uint32_t wer_add_excluded_application(std::string_view path, bool all_users) {
  return platform::add_error_report_exclusion(path, all_users);
}

}  // namespace qv::windows
