// File: qv/browser_support/custom_browsers.h
//
// The custom browsers the user trusted in the desktop application: the
// setting "browsers.other-trusted-apps" holds JSON text, null or an object
// from the browser identifier (base64url of the executable's canonical path)
// to its `StoredBrowserProperties`, read straight from the text.
//
//   auto table = qv::browser_support::read_custom_browser_table(
//       R"({"L3Vzci9iaW4vYnJvd3Nlcg":{"path":"/usr/bin/browser","name":null,
//           "signing_info":"AAEC","trust_source":"Codesigning"}})");
//   // table->at("/usr/bin/browser").trust_source == TrustSource::kCodesigning
//
// A record is an object (unknown keys skipped; a duplicate or a missing
// `path`/`signing_info` is an error) or an array of path, name, signing
// information and optionally the trust source.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "qv/json/describe.h"
#include "qv/json/error.h"
#include "qv/nm/json.h"

namespace qv::browser_support {

enum class TrustSource { kAdminPath, kCodesigning, kOther };

struct StoredBrowserProperties {
  std::string path;
  std::optional<std::string> name;
  std::string signing_info;  // decoded bytes
  std::optional<TrustSource> trust_source;

  static const json::Record<StoredBrowserProperties>& json();
  friend bool operator==(const StoredBrowserProperties&, const StoredBrowserProperties&) = default;
};

// Identifier bytes (a canonical path) to the stored properties; an ordered map,
// since its keys come from a file others may write.
using CustomBrowserTable = std::map<std::string, StoredBrowserProperties>;

// null gives an empty table; a later key decoding to the same identifier wins.
json::Result<CustomBrowserTable> read_custom_browser_table(std::string_view text);

// Bytes given as base64url text ("=" padding optional): "not a base64url string".
using Base64UrlBytes = nm::Base64UrlBytes;

}  // namespace qv::browser_support

template <>
struct qv::json::Description<qv::browser_support::TrustSource> {
  static const UnitEnum<qv::browser_support::TrustSource>& get();
};
