/*
 * Translates login provider names between their stored JSON spelling and their display spelling
 * through one table, whose row index doubles as the Kind value. Reading searches the table and
 * keeps unmatched text verbatim as kOther; both text getters then index the table by kind, or
 * return that kept text.
 */
#include "qv/model_item/sso_provider.h"

#include <array>
#include <utility>

namespace qv::model_item {
namespace {

struct Names {
  std::string_view json;
  std::string_view display;
};

constexpr std::array<Names, 10> kNames = {{
    {"amazon", "Amazon"},
    {"apple", "Apple"},
    {"discord", "Discord"},
    {"facebook", "Facebook"},
    {"github", "GitHub"},
    {"google", "Google"},
    {"microsoft", "Microsoft"},
    {"okta", "Okta"},
    {"slack", "Slack"},
    {"twitter", "Twitter"},
}};
// Checks the row count only; the rows must also follow the enumerator order of Kind, since indexes
// are cast both ways.
static_assert(kNames.size() == static_cast<std::size_t>(SsoLoginProvider::Kind::kOther));

}  // namespace

SsoLoginProvider SsoLoginProvider::from_json_text(std::string text) {
  SsoLoginProvider p;
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    // The match is exact, so "github" finds a row while "GitHub" becomes kOther.
    if (kNames[i].json == text) {
      p.kind_ = static_cast<Kind>(i);
      return p;
    }
  }
  p.kind_ = Kind::kOther;
  p.other_ = std::move(text);
  return p;
}

std::string_view SsoLoginProvider::json_text() const {
  if (kind_ == Kind::kOther) return other_;
  return kNames[static_cast<std::size_t>(kind_)].json;
}

std::string_view SsoLoginProvider::display_text() const {
  if (kind_ == Kind::kOther) return other_;
  return kNames[static_cast<std::size_t>(kind_)].display;
}

std::ostream& operator<<(std::ostream& out, const SsoLoginProvider& provider) {
  return out << provider.display_text();
}

}  // namespace qv::model_item
