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
//
//   // Threading: lookups may run at once; register() needs exclusive access.
//   mutable qv::ReadersOrOneWriter use_;
//   Key find(Id id) const { auto in = use_.shared(); ... }
//   void register(Id id, Key k) { auto in = use_.exclusive(); ... }
#pragma once

#include <atomic>
#include <climits>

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
#endif

  // enter() now, leave() when the scope ends.
  class [[nodiscard]] Scope {
   public:
    explicit Scope(OneAtATime& guard) noexcept : guard_(guard) { guard_.enter(); }
    ~Scope() { guard_.leave(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    OneAtATime& guard_;
  };
  Scope scope() noexcept { return Scope(*this); }

#ifndef NDEBUG
 private:
  std::atomic<bool> busy_{false};
#endif
};

// For "readers at once, a writer alone" contracts: a shared scope fails the
// check while an exclusive one is open, an exclusive scope while any other
// is. Copies and moves start idle.
class ReadersOrOneWriter {
 public:
  ReadersOrOneWriter() = default;
  ReadersOrOneWriter(const ReadersOrOneWriter&) noexcept {}
  ReadersOrOneWriter& operator=(const ReadersOrOneWriter&) noexcept { return *this; }

#ifdef NDEBUG
  void enter_shared() noexcept {}
  void leave_shared() noexcept {}
  void enter_exclusive() noexcept {}
  void leave_exclusive() noexcept {}
#else
  void enter_shared() noexcept { QV_DCHECK(users_.fetch_add(1, std::memory_order_acquire) >= 0); }
  void leave_shared() noexcept { users_.fetch_sub(1, std::memory_order_release); }
  void enter_exclusive() noexcept {
    int idle = 0;
    QV_DCHECK(users_.compare_exchange_strong(idle, kWriter, std::memory_order_acquire));
  }
  void leave_exclusive() noexcept { users_.store(0, std::memory_order_release); }
#endif

  class [[nodiscard]] SharedScope {
   public:
    explicit SharedScope(ReadersOrOneWriter& guard) noexcept : guard_(guard) {
      guard_.enter_shared();
    }
    ~SharedScope() { guard_.leave_shared(); }
    SharedScope(const SharedScope&) = delete;
    SharedScope& operator=(const SharedScope&) = delete;

   private:
    ReadersOrOneWriter& guard_;
  };
  class [[nodiscard]] ExclusiveScope {
   public:
    explicit ExclusiveScope(ReadersOrOneWriter& guard) noexcept : guard_(guard) {
      guard_.enter_exclusive();
    }
    ~ExclusiveScope() { guard_.leave_exclusive(); }
    ExclusiveScope(const ExclusiveScope&) = delete;
    ExclusiveScope& operator=(const ExclusiveScope&) = delete;

   private:
    ReadersOrOneWriter& guard_;
  };
  SharedScope shared() noexcept { return SharedScope(*this); }
  ExclusiveScope exclusive() noexcept { return ExclusiveScope(*this); }

#ifndef NDEBUG
 private:
  // Readers count up from 0; a writer makes it negative for as long as it is
  // in, and stays negative whatever readers add meanwhile.
  static constexpr int kWriter = INT_MIN / 2;
  std::atomic<int> users_{0};
#endif
};

}  // namespace qv
