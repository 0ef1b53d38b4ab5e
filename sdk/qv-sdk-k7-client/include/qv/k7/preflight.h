// File: qv/k7/preflight.h
//
// The icons that the account server offers for a new vault, as the answer of
// the vault-creation preflight lists them.
//
//   auto icons = qv::json::from_json<std::vector<PreflightVaultIcon>>(text);
//   // [{"url":"https://example.com/blue.png","description":"Blue"}]
//
// An icon is an object with exactly the keys "url" (an absolute URL) and
// "description" (any other key is refused), or the array of the two values.
#pragma once

#include <string>

#include "qv/json/json.h"
#include "qv/url/url.h"

namespace qv::k7 {

// A JSON string that parses as an absolute URL ("<parser's message>: <text>"
// otherwise).
struct UrlCodec {
  static json::Status read(json::Value& v, json::Mode m, url::Url& out);
  static json::Status read(json::Reader& r, url::Url& out);
  static void write(json::Writer& w, const url::Url& v);
};

struct PreflightVaultIcon {
  url::Url url;
  std::string description;
  static const json::Record<PreflightVaultIcon>& json();
};

}  // namespace qv::k7
