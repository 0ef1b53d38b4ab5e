#include "qv/platform/path_text.h"

#include <vector>

#include "qv/text.h"

namespace qv::platform {

namespace {

// The drive letter of a prefix ("C:") that starts `p`, upper-cased; or 0.
char drive_letter(std::string_view p) {
  if (p.size() < 2 || p[1] != ':') return 0;
  const char c = ascii_upper(p[0]);
  return c >= 'A' && c <= 'Z' ? c : 0;
}

std::vector<std::string_view> path_components(std::string_view p, bool& absolute) {
  absolute = !p.empty() && is_path_separator(p.front());
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i <= p.size()) {
    std::size_t j = i;
    while (j < p.size() && !is_path_separator(p[j])) ++j;
    std::string_view part = p.substr(i, j - i);
    if (!part.empty() && part != ".") out.push_back(part);
    i = j + 1;
  }
  return out;
}

}  // namespace

bool path_equal(std::string_view a, std::string_view b) {
  // "C:" and "c:" name one drive: only its letter is compared without
  // regard to case, the rest component by component.
  const char drive = drive_letter(a);
  if (drive != drive_letter(b)) return false;
  if (drive != 0) {
    a.remove_prefix(2);
    b.remove_prefix(2);
  }
  bool abs_a = false, abs_b = false;
  auto ca = path_components(a, abs_a);
  auto cb = path_components(b, abs_b);
  return abs_a == abs_b && ca == cb;
}

}  // namespace qv::platform
