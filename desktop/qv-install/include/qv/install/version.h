// File: qv/install/version.h
//
// Semantic versions of installed application builds.
//
// Installer builds carry four-number file versions ("8.10.40.14"). Two readings
// exist: the per-user and per-machine installations keep the fourth number as a
// pre-release identifier (normalize first: "8.10.40-14"), packages drop it.
//
//   auto v = qv::install::parse_semver(qv::install::normalize_version_text("8.10.40.14"));
//   // v->patch == 40, v->pre == {"14"}
//   qv::install::compare_versions(*v, *qv::install::parse_semver("8.10.40")) < 0;  // true
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::install {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers, in order
  std::vector<std::string> build;  // build metadata identifiers, in order

  friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Strict Semantic Versioning 2.0.0 text (no "v" prefix, no blanks, no leading
// zeros in numbers, numbers within 64 bits). None when the text is not one.
std::optional<SemVer> parse_semver(std::string_view text);

// The canonical text form ("1.2.3-rc.1+b5").
std::string to_string(const SemVer& v);

// Precedence of Semantic Versioning 2.0.0, then build metadata as a tie-break
// (numeric identifiers below alphanumeric ones, numbers by value, fewer
// identifiers first). Negative, zero or positive like strcmp.
int compare_versions(const SemVer& a, const SemVer& b);

// With more than two dots the last dot becomes "-": "8.10.40.14" -> "8.10.40-14".
std::string normalize_version_text(std::string_view text);

// Package version reading: while the text holds three or more dots it is cut
// at its last dot, then the rest must be a semantic version.
std::optional<SemVer> parse_package_version_text(std::string_view text);

}  // namespace qv::install
