// File: qv/platform/pipe_io.h
//
// The pipe operations beyond reading and writing: waiting until the peer has
// sent something, telling the peer that nothing more will be written (it
// then reads the end of the pipe), and ending the calls that other threads
// are blocked in.
//
//   qv::platform::wait_pipe_readable(pipe);  // the request starts to arrive
//   qv::platform::end_pipe_writes(pipe);     // after the last answer frame
#pragma once

#include "qv/platform/pipe.h"

namespace qv::platform {

// Blocks until bytes can be read or the pipe has ended.
void wait_pipe_readable(PipeStream& pipe);
void wait_pipe_readable(BlockingPipe& pipe);

// Ends this side's writes once what was written has been taken. A server end
// is then disconnected (Windows pipes have no half close).
void end_pipe_writes(PipeStream& pipe);

// Ends the connection for the threads blocked reading or writing it: their
// calls return with an error or the end of the pipe. Here every later call
// fails too; a Windows pipe handle has no shutdown, so only the calls under
// way end there, and a caller repeats it until its threads have left.
void shutdown_pipe(PipeStream& pipe);

}  // namespace qv::platform
