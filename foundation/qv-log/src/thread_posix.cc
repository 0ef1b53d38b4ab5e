/*
 * Tells the main thread by its kernel thread id, which on Linux equals the process id.
 */
#include <sys/types.h>
#include <unistd.h>

#include "internal.h"

namespace qv::log::detail {

bool is_main_thread() { return gettid() == getpid(); }

}  // namespace qv::log::detail
