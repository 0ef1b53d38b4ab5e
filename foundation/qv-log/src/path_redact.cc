/*
 * Hides the user's name in paths written in Unix or Windows form, on either platform. split() cuts
 * a path into prefix, root flag and components; redact_username_in_path then compares whole
 * components with the name, ignoring case, and puts the path together again with a placeholder for
 * those that match.
 */
#include <string>
#include <vector>

#include "internal.h"
#include "qv/log/redact.h"
#include "qv/text.h"

namespace qv::log {

namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

bool is_drive(std::string_view p) {
  return p.size() >= 2 && p[1] == ':' &&
         ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

// The components are views into the text given to split(), which must outlive this object.
struct SplitPath {
  std::string prefix;  // "C:", "\\server\share", "\\?\C:" or empty
  bool root = false;
  std::vector<std::string_view> components;
  bool windows = false;
};

std::string_view next_component(std::string_view& rest) {
  std::size_t i = 0;
  while (i < rest.size() && !is_sep(rest[i])) ++i;
  std::string_view c = rest.substr(0, i);
  rest.remove_prefix(i);
  return c;
}

SplitPath split(std::string_view p) {
  SplitPath s;
  // One backslash anywhere, or a leading drive, makes the path a Windows one; this also picks the
  // separator used when it is rebuilt.
  s.windows = p.find('\\') != std::string_view::npos || is_drive(p);
  std::string_view rest = p;
  if (s.windows && rest.size() >= 2 && is_sep(rest[0]) && is_sep(rest[1])) {
    // \\server\share, \\?\X, \\.\X: the prefix runs through the next two components.
    rest.remove_prefix(2);
    std::string_view first = next_component(rest);
    s.prefix.assign(2, '\\');
    s.prefix.append(first);
    // Drops the separator that ended the first part; next_component stops in front of it.
    if (!rest.empty()) rest.remove_prefix(1);
    std::string_view second = next_component(rest);
    if (!second.empty()) {
      s.prefix.push_back('\\');
      s.prefix.append(second);
    }
  } else if (is_drive(rest)) {
    s.prefix = std::string(rest.substr(0, 2));
    rest.remove_prefix(2);
  }
  // Tells "C:\a" from the drive-relative "C:a", which must not gain a separator when rebuilt.
  if (!rest.empty() && is_sep(rest[0])) s.root = true;
  // Runs of separators and a trailing one leave no component, so a rebuilt path no longer has
  // them.
  while (!rest.empty()) {
    while (!rest.empty() && is_sep(rest[0])) rest.remove_prefix(1);
    std::string_view c = next_component(rest);
    if (!c.empty()) s.components.push_back(c);
  }
  return s;
}

bool is_normal(std::string_view c) { return !c.empty() && c != "." && c != ".."; }

}  // namespace

// "/home/ann/" gives "ann"; a path of separators alone, or one ending in "." or "..", gives
// nothing.
std::optional<std::string> user_name_from_profile_folder(std::string_view folder) {
  while (!folder.empty() && is_sep(folder.back())) folder.remove_suffix(1);
  std::size_t last = folder.find_last_of("/\\");
  std::string_view name = last == std::string_view::npos ? folder : folder.substr(last + 1);
  if (!is_normal(name)) return std::nullopt;
  return qv::to_valid_utf8(name);
}

std::string redact_username_in_path(std::string_view path) {
  const auto& name = profile_user_name();
  return redact_username_in_path(path,
                                 name ? std::optional<std::string_view>(*name) : std::nullopt);
}

std::string redact_username_in_path(std::string_view path,
                                    std::optional<std::string_view> user_name) {
  // Kept in a local because the components of the split point into it.
  const std::string text = qv::to_valid_utf8(path);
  if (!user_name || user_name->empty()) return text;
  const std::string folded_name = detail::fold_case(*user_name);
  SplitPath s = split(text);
  bool any = false;
  std::vector<bool> hide(s.components.size(), false);
  for (std::size_t i = 0; i < s.components.size(); ++i) {
    // For the name "Ann", "C:/Users//ann/x.log" becomes "C:\Users\<redacted-username>\x.log",
    // while a folder "annex" does not match.
    if (is_normal(s.components[i]) && detail::fold_case(s.components[i]) == folded_name) {
      hide[i] = any = true;
    }
  }
  // Without a match the text keeps its own separators, repeated ones included.
  if (!any) return text;
  const char sep = s.windows ? '\\' : '/';
  std::string out = s.prefix;
  if (s.root) out.push_back(sep);
  for (std::size_t i = 0; i < s.components.size(); ++i) {
    if (i > 0) out.push_back(sep);
    if (hide[i]) {
      out += "<redacted-username>";
    } else {
      out.append(s.components[i]);
    }
  }
  return out;
}

}  // namespace qv::log
