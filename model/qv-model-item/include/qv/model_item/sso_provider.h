// File: qv/model_item/sso_provider.h
//
// The identity provider of a single-sign-on login field: ten named providers
// or any other provider by its own text.
//
//   auto p = qv::model_item::SsoLoginProvider::from_json_text("github");
//   p.json_text();     // "github"
//   p.display_text();  // "GitHub"
//   auto o = qv::model_item::SsoLoginProvider::from_json_text("GitHub");  // Other("GitHub")
//
// Matching is whole-text and case-sensitive; reading then writing gives back
// the stored text for every input.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace qv::model_item {

class SsoLoginProvider {
 public:
  enum class Kind : std::uint8_t {
    kAmazon,
    kApple,
    kDiscord,
    kFacebook,
    kGitHub,
    kGoogle,
    kMicrosoft,
    kOkta,
    kSlack,
    kTwitter,
    kOther,
  };

  SsoLoginProvider() = default;
  static SsoLoginProvider from_json_text(std::string text);

  Kind kind() const { return kind_; }
  // The lower-case JSON text, or the held text of kOther.
  std::string_view json_text() const;
  // "Amazon" ... "Twitter", or the held text of kOther.
  std::string_view display_text() const;

  friend bool operator==(const SsoLoginProvider&, const SsoLoginProvider&) = default;

 private:
  Kind kind_ = Kind::kOther;
  std::string other_;
};

// Writes the display text.
std::ostream& operator<<(std::ostream& out, const SsoLoginProvider& provider);

}  // namespace qv::model_item
