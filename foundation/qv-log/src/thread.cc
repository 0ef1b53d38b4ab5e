// Thread labels of log lines; only telling the main thread apart is per system.
#include <atomic>
#include <string>

#include "internal.h"
#include "qv/thread_object.h"

namespace qv::log {

namespace {

// Counting starts at 1 so that 0 in a ThreadLabel can mean "not numbered yet". Relaxed order is
// enough, since the threads only need different numbers and publish no other data through it.
std::atomic<std::uint64_t> g_next_thread_number{1};

struct ThreadLabel {
  std::uint64_t number = 0;
  std::string name;  // as given to set_thread_name
  std::string label;
};

ThreadLabel& this_thread() { return thread_object<ThreadLabel>(); }

void ensure_number(ThreadLabel& t) {
  if (t.number == 0) t.number = g_next_thread_number.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void set_thread_name(std::string_view name) {
  ThreadLabel& t = this_thread();
  ensure_number(t);
  // The number a thread already has is kept, so thread 3 changes from ThreadId(3) to
  // w(ThreadId(3)) in later lines.
  t.name = std::string(name);
  t.label = fmt::format("{}(ThreadId({}))", name, t.number);
}

namespace detail {

std::string_view current_thread_label() {
  ThreadLabel& t = this_thread();
  // Built on first use and then reused. The returned view points into this thread's own label, so
  // a later set_thread_name on the same thread invalidates it.
  if (t.label.empty()) {
    ensure_number(t);
    t.label = is_main_thread() ? fmt::format("main(ThreadId({}))", t.number)
                               : fmt::format("ThreadId({})", t.number);
  }
  return t.label;
}

ThreadName current_thread_name() {
  ThreadLabel& t = this_thread();
  ensure_number(t);
  if (!t.name.empty()) return {t.name, t.number};
  return {is_main_thread() ? "main" : "unnamed", t.number};
}

}  // namespace detail

}  // namespace qv::log
