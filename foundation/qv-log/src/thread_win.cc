#include <windows.h>

#include "internal.h"

namespace qv::log::detail {

namespace {

// Static initialisation runs on the thread that runs main.
const DWORD g_main_thread_id = GetCurrentThreadId();

}  // namespace

bool is_main_thread() { return GetCurrentThreadId() == g_main_thread_id; }

}  // namespace qv::log::detail
