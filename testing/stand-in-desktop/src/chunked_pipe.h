// The stand-in's side of a pipe that speaks chunked frames (the SDK pipe):
// reads one whole request, answers by its rule, closes.
#pragma once

#include "qv/platform/pipe.h"

#include <string>

#include "qv/stand_in/script.h"

namespace qv::stand_in {

// Serves one connection to its end. `label` names the pipe in reports on
// standard error when `verbose` is set.
void serve_chunked_connection(qv::platform::BlockingPipe socket, const PipeScript& script,
                              const std::string& label, bool verbose);

}  // namespace qv::stand_in
