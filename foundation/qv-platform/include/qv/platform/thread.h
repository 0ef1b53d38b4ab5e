// File: qv/platform/thread.h
//
// Threads that work beside the thread that starts them.
//
//   auto verdict = std::make_shared<std::promise<bool>>();
//   if (!qv::platform::start_thread_beside_caller([verdict] { verdict->set_value(check()); }))
//     verdict->set_value(check());  // no thread: done in place
//
// A new thread may otherwise be started on its caller's own processor and
// run first, the two then taking turns on it while other processors idle:
// work meant to overlap the caller's would not overlap at all.
#pragma once

#include <functional>

namespace qv::platform {

// Runs `work` on a new, detached thread, started on a processor other than
// the caller's where the process may use another; once running it may run
// anywhere the caller may. False when no thread could be started: `work`
// is then not run.
bool start_thread_beside_caller(std::function<void()> work);

}  // namespace qv::platform
