#include "qv/platform/thread.h"

#include <pthread.h>
#include <sched.h>

#include <memory>
#include <utility>

namespace qv::platform {

namespace {

struct Start {
  std::function<void()> work;
  cpu_set_t caller_cpus;
  bool placed = false;  // started away from the caller's processor
};

void* run_start(void* arg) {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  // Kept off the caller's processor only to be placed: should the others
  // be busy later, this thread may still take any processor.
  if (start->placed)
    (void)::pthread_setaffinity_np(::pthread_self(), sizeof start->caller_cpus,
                                   &start->caller_cpus);
  start->work();
  return nullptr;
}

}  // namespace

bool start_thread_beside_caller(std::function<void()> work) {
  auto start = std::make_unique<Start>();
  start->work = std::move(work);
  pthread_attr_t attr;
  if (::pthread_attr_init(&attr) != 0) return false;
  const int cpu = ::sched_getcpu();
  CPU_ZERO(&start->caller_cpus);
  if (cpu >= 0 && cpu < CPU_SETSIZE &&
      ::sched_getaffinity(0, sizeof start->caller_cpus, &start->caller_cpus) == 0 &&
      CPU_ISSET(cpu, &start->caller_cpus) && CPU_COUNT(&start->caller_cpus) > 1) {
    cpu_set_t elsewhere = start->caller_cpus;
    CPU_CLR(cpu, &elsewhere);
    start->placed = ::pthread_attr_setaffinity_np(&attr, sizeof elsewhere, &elsewhere) == 0;
  }
  int rc = ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  if (rc == 0) rc = ::pthread_create(&thread, &attr, run_start, start.get());
  ::pthread_attr_destroy(&attr);
  if (rc != 0) return false;
  (void)start.release();  // the thread's now
  return true;
}

}  // namespace qv::platform
