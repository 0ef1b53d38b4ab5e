/*
 * Supplies JSON reading for a few broker types: unit-only enums are read from an already buffered
 * value through their codec, and two icon records are declared field by field with unknown keys
 * refused.
 */
#include "qv/k7_routes/broker.h"

#include "qv/k7_routes/account.h"

namespace qv::k7_routes {

namespace {

// Unit names read from a buffered value; {"Name": {}} is accepted too.
template <class E>
json::Result<E> read_unit_content(const json::Value& v) {
  // The codec reads in consume mode from a mutable value, so it works on a copy and the caller's
  // buffered value stays as it was.
  json::Value copy = v;
  E out{};
  QV_TRY(json::Codec<E>::read(copy, json::Mode::kConsume, out));
  return out;
}

}  // namespace

json::Result<crypto::JwkAlg> read_jwk_alg_content(const json::Value& v) {
  return read_unit_content<crypto::JwkAlg>(v);
}

json::Result<sdk::HashAlgorithm> read_hash_algorithm_content(const json::Value& v) {
  return read_unit_content<sdk::HashAlgorithm>(v);
}

}  // namespace qv::k7_routes

using namespace qv::k7_routes;
using qv::json::Record;

QV_JSON_DEFINE(PreflightVaultIcon) {
  return Record<PreflightVaultIcon>("PreflightVaultIcon")
      .field<AbsoluteUrl>("url", &PreflightVaultIcon::url)
      .field("description", &PreflightVaultIcon::description)
      .deny_unknown_fields();
}

QV_JSON_DEFINE(PreflightIconSet) {
  return Record<PreflightIconSet>("PreflightIconSet")
      .field("version", &PreflightIconSet::version)
      .field("icons", &PreflightIconSet::icons)
      .deny_unknown_fields();
}
