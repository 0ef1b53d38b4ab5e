/*
 * Sorts key-id text into a variant and gives it back as text. as_str undoes from_str, and
 * into_string and the stream operator go through as_str, so they share its stop for Cek;
 * debug_string has a form for every variant.
 */
#include "qv/crypto/kid.h"

#include <ostream>

#include "qv/internal_error.h"

namespace qv::crypto {
namespace {
constexpr std::string_view kNoCekId = "Content encryption keys do not have an actual key ID";
constexpr std::string_view kMarkerNotUuid = "marker key ids should not be used as UUIDs";
}  // namespace

Kid Kid::from_str(std::string_view text) {
  if (text == "mp") return mp();
  if (text == "ap") return ap();
  if (text.empty()) return uuid(SharedString());
  return uuid(shared_str_from_str(text));
}

Kid Kid::from(std::string&& text) {
  // The copy is made first, so the result does not depend on the caller's text, which released
  // then takes over and destroys on return.
  Kid kid = from_str(text);
  std::string released = std::move(text);
  return kid;
}

std::string_view Kid::as_str() const {
  switch (kind_) {
    case Kind::kMp:
      return "mp";
    case Kind::kAp:
      return "ap";
    case Kind::kUuid:
      return uuid_.view();
    case Kind::kCek:
      qv::internal_error(kNoCekId);
  }
  qv::internal_error(kNoCekId);
}

std::string Kid::into_string() && {
  // Copied before uuid_ is reset, because as_str returns a view into uuid_'s own text.
  std::string text(as_str());
  uuid_ = SharedString();
  return text;
}

const SharedString& Kid::uuid() const {
  switch (kind_) {
    case Kind::kUuid:
      return uuid_;
    case Kind::kMp:
    case Kind::kAp:
      qv::internal_error(kMarkerNotUuid);
    case Kind::kCek:
      qv::internal_error(kNoCekId);
  }
  qv::internal_error(kNoCekId);
}

bool Kid::eq_uuid(const SharedString& text) const noexcept {
  return kind_ == Kind::kUuid && uuid_ == text;
}

std::string Kid::debug_string() const {
  switch (kind_) {
    case Kind::kMp:
      return "Mp";
    case Kind::kAp:
      return "Ap";
    case Kind::kUuid:
      return "Uuid(" + std::string(uuid_.view()) + ")";
    case Kind::kCek:
      return "Cek";
  }
  return "Cek";
}

std::size_t Kid::hash() const noexcept {
  std::size_t h = static_cast<std::size_t>(kind_);
  // Mixes in the text just where operator== compares it, so equal Kids hash alike.
  if (kind_ == Kind::kUuid) h ^= std::hash<SharedString>{}(uuid_)*31;
  return h;
}

std::ostream& operator<<(std::ostream& out, const Kid& kid) { return out << kid.as_str(); }

void PrintTo(const Kid& kid, std::ostream* out) { *out << kid.debug_string(); }

}  // namespace qv::crypto
