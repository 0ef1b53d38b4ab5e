/*
 * Takes the user's name from the home folder, worked out on first use and kept for the rest of the
 * process, and lower-cases UTF-8 text. Folding first turns the text into valid UTF-8 and then
 * decodes, lowers and encodes one character at a time. The decoder has no checks of its own and
 * depends on that first step.
 */
#include <locale.h>

#include "qv/text.h"
#include <pwd.h>
#include <unistd.h>
#include <wctype.h>

#include <cstdlib>
#include <vector>

#include "internal.h"
#include "qv/log/redact.h"

namespace qv::log {

const std::optional<std::string>& profile_user_name() {
  // Never destroyed, like the unredaction setting.
  static const std::optional<std::string>* const name =
      new std::optional<std::string>([]() -> std::optional<std::string> {
        // An unset or empty HOME falls through to the password database. A set one decides alone,
        // even if no name can be taken from it.
        if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
          return user_name_from_profile_folder(home);
        }
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        // sysconf gives -1 when the system states no size, hence the fallback.
        std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
        passwd pw;
        passwd* result = nullptr;
        // A user id without an entry gives return code 0 and a null result, so both are tested.
        if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) != 0 ||
            result == nullptr || result->pw_dir == nullptr) {
          return std::nullopt;
        }
        // pw_dir points into buf, so the name has to be taken before buf is destroyed.
        return user_name_from_profile_folder(result->pw_dir);
      }());
  return *name;
}

namespace detail {

namespace {

locale_t utf8_locale() {
  // A named locale keeps the mapping independent of the process locale. If it cannot be created,
  // fold leaves characters beyond ASCII as they are.
  static const locale_t loc = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

char32_t fold(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
  locale_t loc = utf8_locale();
  if (loc == static_cast<locale_t>(nullptr)) return c;
  return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), loc));
}

}  // namespace

std::string fold_case(std::string_view text) {
  const std::string valid = qv::to_valid_utf8(text);
  std::string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size();) {
    const auto b = static_cast<unsigned char>(valid[i]);
    // The lead byte gives the length and the top bits. For C3 89: len 2, 03 shifted by 6 plus 09
    // is C9, which folds to E9 and is written as C3 A9.
    std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < len; ++k)
      c = (c << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    qv::append_utf8(out, fold(c));
    i += len;
  }
  return out;
}

}  // namespace detail

}  // namespace qv::log
