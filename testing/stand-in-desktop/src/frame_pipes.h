// The stand-in's side of the two pipes that carry length-prefixed frames:
// the browser-support host's pipe and the partner-browser service pipe.
#pragma once

#include "qv/platform/pipe.h"

#include <string>

#include "qv/stand_in/script.h"

namespace qv::stand_in {

// Serves one host connection until the host closes it or the script ends it.
void serve_host_connection(qv::platform::PipeStream socket, const PipeScript& script,
                           const std::string& label, bool verbose);
// Reads the one authorization request and acts as the script says.
void serve_partner_connection(qv::platform::PipeStream socket, const PipeScript& script,
                              const std::string& label, bool verbose);

}  // namespace qv::stand_in
