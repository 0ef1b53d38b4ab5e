#include "qv/windows/pipe_name.h"

#include "qv/platform/process.h"

namespace qv::windows {

Result<std::string, platform::WindowsError> session_pipe_name(std::string_view client_name) {
  QV_ASSIGN_OR_RETURN(auto session, platform::process_session_id(platform::current_process_id()));
  std::string name = R"(\\.\pipe\Quorvane)";
  name += '-';
  name += std::to_string(session);
  name += '-';
  name += client_name;
  return name;
}

}  // namespace qv::windows
