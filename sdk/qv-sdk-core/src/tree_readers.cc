#include "tree_readers.h"

namespace qv::sdk::internal {

json::Status SecretText::read(json::Value& v, json::Mode, SecretString& out) {
  if (!v.is_string()) return tl::make_unexpected(json::invalid_type(json::describe(v), "a string"));
  out = SecretString(v.as_string());
  return {};
}

json::Status SecretText::read(json::Reader& r, SecretString& out) {
  QV_ASSIGN_OR_RETURN(std::string_view text, r.read_string("a string"));
  out = SecretString(text);
  return {};
}

}  // namespace qv::sdk::internal
