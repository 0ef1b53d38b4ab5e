// File: qv/platform/pipe_io.h
//
// The two pipe operations beyond reading and writing that servers use:
// waiting until the peer has sent something, and telling the peer that
// nothing more will be written (it then reads the end of the pipe).
//
//   qv::platform::wait_pipe_readable(pipe);  // the request starts to arrive
//   qv::platform::end_pipe_writes(pipe);     // after the last answer frame
#pragma once

#include "qv/platform/pipe.h"

namespace qv::platform {

// Blocks until bytes can be read or the pipe has ended.
void wait_pipe_readable(PipeStream& pipe);

// Ends this side's writes once what was written has been taken. A server end
// is then disconnected (Windows pipes have no half close).
void end_pipe_writes(PipeStream& pipe);

}  // namespace qv::platform
