#include "qv/k7/preflight.h"

namespace qv::k7 {

namespace {

json::Status url_from(std::string_view text, url::Url& out) {
  auto parsed = url::parse(text);
  if (!parsed)
    return Err(json::Error::data(std::string(url::to_text(parsed.error().kind)) + ": " +
                                 std::string(text)));
  out = std::move(*parsed);
  return {};
}

}  // namespace

json::Status UrlCodec::read(json::Value& v, json::Mode, url::Url& out) {
  if (!v.is_string()) return Err(json::invalid_type(json::describe(v), "a string"));
  return url_from(v.as_string(), out);
}

json::Status UrlCodec::read(json::Reader& r, url::Url& out) {
  QV_ASSIGN_OR_RETURN(std::string_view text, r.read_string("a string"));
  auto s = url_from(text, out);
  if (!s) return Err(r.with_position(std::move(s.error())));
  return {};
}

void UrlCodec::write(json::Writer& w, const url::Url& v) { w.string(v.href()); }

const json::Record<PreflightVaultIcon>& PreflightVaultIcon::json() {
  static const auto r = json::Record<PreflightVaultIcon>("PreflightVaultIcon")
                            .field<UrlCodec>("url", &PreflightVaultIcon::url)
                            .field("description", &PreflightVaultIcon::description)
                            .deny_unknown_fields();
  return r;
}

}  // namespace qv::k7
