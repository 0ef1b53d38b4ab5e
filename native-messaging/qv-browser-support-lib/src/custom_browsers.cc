/*
 * Reads the table of custom browsers from JSON, an object whose keys are base64url ids and whose
 * values are StoredBrowserProperties records. read_custom_browser_table walks the object and
 * leaves each value to the record's field list, where PathText and Base64UrlBytes handle the
 * fields with a special form.
 */
#include "qv/browser_support/custom_browsers.h"

#include "qv/json/reader.h"

namespace qv::browser_support {

namespace {
// A file-system path, given as a JSON string.
struct PathText {
  // Takes an already parsed value, while the overload below reads straight from the text. Both
  // expect a "path string", so errors name the same thing.
  static json::Status read(json::Value& v, json::Mode, std::string& out) {
    if (!v.is_string()) return Err(json::invalid_type(json::describe(v), "path string"));
    out.assign(v.as_string());
    return {};
  }
  static json::Status read(json::Reader& r, std::string& out) {
    QV_ASSIGN_OR_RETURN(std::string_view text, r.read_string("path string"));
    out.assign(text);
    return {};
  }
  static void write(json::Writer& w, const std::string& v) { w.string(v); }
};
}  // namespace

const json::Record<StoredBrowserProperties>& StoredBrowserProperties::json() {
  using S = StoredBrowserProperties;
  static const auto r =
      json::Record<S>("StoredBrowserProperties")
          .field<PathText>("path", &S::path)
          .field("name", &S::name)
          .field<Base64UrlBytes>("signing_info", &S::signing_info)
          // The array form may leave the trust source off.
          .field("trust_source", &S::trust_source, {.presence = json::Presence::kDefault});
  return r;
}

json::Result<CustomBrowserTable> read_custom_browser_table(std::string_view text) {
  json::Reader r(text);
  r.count_extra_elements();
  CustomBrowserTable table;
  // A JSON null is accepted and gives an empty table, just as {} does.
  QV_ASSIGN_OR_RETURN(bool is_null, r.read_null());
  if (!is_null) {
    QV_ASSIGN_OR_RETURN(char c, r.peek_value());
    // Checked before begin_object so that the error for another type says "a map" was expected.
    if (c != '{') return Err(r.invalid_type_here("a map"));
    QV_TRY(r.begin_object());
    for (;;) {
      QV_ASSIGN_OR_RETURN(auto key, r.next_key());
      if (!key) break;
      std::string id;
      // The table is keyed by the decoded bytes, not by the key's text. One invalid key fails the
      // whole read.
      QV_TRY(Base64UrlBytes::decode(*key, id));
      StoredBrowserProperties props;
      QV_TRY(json::Codec<StoredBrowserProperties>::read(r, props));
      // If an id occurs twice, the later entry replaces the earlier one.
      table.insert_or_assign(std::move(id), std::move(props));
    }
    QV_TRY(r.end_object());
  }
  QV_TRY(r.finish());
  return table;
}

}  // namespace qv::browser_support

const qv::json::UnitEnum<qv::browser_support::TrustSource>&
qv::json::Description<qv::browser_support::TrustSource>::get() {
  static const UnitEnum<qv::browser_support::TrustSource> e("TrustSource",
                                                            {"AdminPath", "Codesigning", "Other"});
  return e;
}
