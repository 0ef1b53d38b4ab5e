#include <windows.h>

#include "internal.h"
#include "qv/log/redact.h"
#include "qv/platform/known_folders.h"
#include "qv/text.h"

namespace qv::log {

const std::optional<std::string>& profile_user_name() {
  // Never destroyed, like the unredaction setting.
  static const std::optional<std::string>* const name =
      new std::optional<std::string>([]() -> std::optional<std::string> {
        auto profile = platform::known_folder(platform::kFolderProfile);
        if (!profile) return std::nullopt;
        return user_name_from_profile_folder(*profile);
      }());
  return *name;
}

namespace detail {

// Simple (one to one) lower-case mapping of each character.
std::string fold_case(std::string_view text) { return qv::unicode_lower(text); }

}  // namespace detail

}  // namespace qv::log
