// File: qv/check.h
//
// Checks of the threading and calling contracts that headers state. They hold
// for correct callers whatever the input, so they are checked in debug builds
// only (NDEBUG not defined); a failed check names the condition and its place
// on standard error and aborts. Never use them on outside input: that is an
// error value, not a contract.
//
//   // Threading: one task reads at a time.
//   qv::OneAtATime reading_;
//   ...
//   reading_.enter();      // a second reader in flight fails the check
//   stream_.read_some(...);
//   reading_.leave();
//
//   QV_DCHECK(strand.running_in_this_thread());
#pragma once

#include <atomic>

namespace qv::internal {
[[noreturn]] void dcheck_failed(const char* condition, const char* file, int line) noexcept;
}  // namespace qv::internal

#ifdef NDEBUG
// Not evaluated, but still compiled, so that it cannot rot.
#define QV_DCHECK(condition) static_cast<void>(sizeof(!(condition)))
#else
#define QV_DCHECK(condition)          \
  ((condition) ? static_cast<void>(0) \
               : ::qv::internal::dcheck_failed(#condition, __FILE__, __LINE__))
#endif

namespace qv {

// For "one caller at a time" contracts: enter() fails the check while another
// caller is between its enter() and leave(). Copies and moves start idle (a
// guard belongs to its object, not to the value).
class OneAtATime {
 public:
  OneAtATime() = default;
  OneAtATime(const OneAtATime&) noexcept {}
  OneAtATime& operator=(const OneAtATime&) noexcept { return *this; }

#ifdef NDEBUG
  void enter() noexcept {}
  void leave() noexcept {}
#else
  void enter() noexcept { QV_DCHECK(!busy_.exchange(true, std::memory_order_acquire)); }
  void leave() noexcept { busy_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> busy_{false};
#endif
};

}  // namespace qv
