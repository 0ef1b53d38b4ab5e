// File: qv/crypto/kid.h
//
// Key identifiers: which key encrypted something, or which key a record holds.
//
//   qv::crypto::Kid kid = qv::crypto::Kid::from_str(jwk_kid);  // "mp", "ap" or a uuid
//   writer.member("kid", kid.as_str());
//   if (kid.eq_uuid(wanted)) ...
//
// Variants: Mp (the account unlock key, text "mp"), Ap (text "ap"), Uuid (any
// other text, not validated, the empty text included) and Cek (the
// content-encryption key of the session transport; it has no text). Asking a
// marker for its uuid, or Cek for any text, is a programming error that stops
// the process. Kid values are immutable and may be shared across threads.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "qv/shared_string.h"

namespace qv::crypto {

class Kid {
 public:
  enum class Kind { kMp, kAp, kUuid, kCek };

  static Kid mp() noexcept { return Kid(Kind::kMp); }
  static Kid ap() noexcept { return Kid(Kind::kAp); }
  static Kid cek() noexcept { return Kid(Kind::kCek); }
  static Kid uuid(SharedString text) noexcept { return Kid(Kind::kUuid, std::move(text)); }

  // Exactly "mp" or "ap" (byte for byte) gives the marker; "" gives a Uuid
  // with the static empty text; anything else a Uuid holding a copy.
  static Kid from_str(std::string_view text);
  // The same rule; the owned text is released.
  static Kid from(std::string&& text);

  Kind kind() const noexcept { return kind_; }
  bool is_uuid() const noexcept { return kind_ == Kind::kUuid; }

  // "mp", "ap" or the uuid text. Stops for Cek.
  std::string_view as_str() const;
  std::string into_string() &&;
  // The uuid text. Stops for Mp, Ap and Cek.
  const SharedString& uuid() const;
  // True for a Uuid whose text equals `text`.
  bool eq_uuid(const SharedString& text) const noexcept;
  // "Mp", "Ap", "Uuid(<text>)", "Cek".
  std::string debug_string() const;
  std::size_t hash() const noexcept;

  friend bool operator==(const Kid& a, const Kid& b) noexcept {
    return a.kind_ == b.kind_ && (a.kind_ != Kind::kUuid || a.uuid_ == b.uuid_);
  }

 private:
  explicit Kid(Kind kind, SharedString uuid = {}) noexcept : kind_(kind), uuid_(std::move(uuid)) {}

  Kind kind_;
  SharedString uuid_;  // empty unless kUuid
};

// Writes the text form (as as_str(), so it stops for Cek).
std::ostream& operator<<(std::ostream& out, const Kid& kid);
// Writes the debug form; test frameworks pick this up for failure messages.
void PrintTo(const Kid& kid, std::ostream* out);

}  // namespace qv::crypto

template <>
struct std::hash<qv::crypto::Kid> {
  std::size_t operator()(const qv::crypto::Kid& kid) const noexcept { return kid.hash(); }
};
