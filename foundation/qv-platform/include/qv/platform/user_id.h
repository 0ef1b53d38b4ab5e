// File: qv/platform/user_id.h
//
// Who a process runs as: an opaque user identity that only tells users apart
// and names them in text. Windows names a user by its SID, so that is the
// text there; the POSIX back end uses the user number.
//
//   auto me = qv::platform::process_user(qv::platform::ProcessHandle::current());
//   if (*me != *peer) return fail(5);
//   log("{}", me->text());                 // "S-1-5-21-...-1001", "1000"
#pragma once

#include <string>
#include <utility>

namespace qv::platform {

class UserId {
 public:
  // The back end's name of the user (see above); equal texts, same user.
  const std::string& text() const { return text_; }
  friend bool operator==(const UserId&, const UserId&) = default;

 private:
  explicit UserId(std::string text) : text_(std::move(text)) {}
  std::string text_;
  friend struct UserIdAccess;  // only the back ends make one
};

}  // namespace qv::platform
