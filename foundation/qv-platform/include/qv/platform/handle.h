// File: qv/platform/handle.h
//
// The one owner of a system handle of the back end (a descriptor on POSIX, a
// kernel handle on Windows): closed when its owner goes, moved, never
// copied. Callers never see inside; only the back end makes and reads one.
//
//   class File { ... OwnedHandle handle_; };   // closes itself
#pragma once

#include <cstdint>
#include <utility>

namespace qv::platform {

class OwnedHandle {
 public:
  OwnedHandle() = default;
  OwnedHandle(OwnedHandle&& other) noexcept : value_(std::exchange(other.value_, kNone)) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) {
      reset();
      value_ = std::exchange(other.value_, kNone);
    }
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { reset(); }

  explicit operator bool() const { return value_ != kNone; }
  // Closes the handle now; the owner then holds none.
  void reset() noexcept;

 private:
  static constexpr std::intptr_t kNone = -1;
  explicit OwnedHandle(std::intptr_t value) : value_(value < 0 ? kNone : value) {}
  std::intptr_t value_ = kNone;
  friend struct HandleAccess;
};

}  // namespace qv::platform
