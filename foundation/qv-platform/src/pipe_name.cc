/*
 * Puts the calling process's session id into a client's pipe name, so each session gets its own.
 */
#include "qv/platform/pipe.h"

#include "qv/platform/process.h"

namespace qv::platform {

Result<std::string, WindowsError> session_pipe_name(std::string_view client_name) {
  QV_ASSIGN_OR_RETURN(auto session, process_session_id(current_process_id()));
  std::string name = R"(\\.\pipe\Quorvane)";
  // Session 2 and client "app" end the name in "-2-app".
  name += '-';
  name += std::to_string(session);
  name += '-';
  name += client_name;
  return name;
}

}  // namespace qv::platform
