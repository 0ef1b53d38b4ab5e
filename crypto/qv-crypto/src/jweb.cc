/*
 * Reads and writes the JweB record as JSON. Reading goes through a field description built once,
 * writing through a hand-written sequence that leaves out absent fields. The iv, data and p2s
 * fields are lenient: base64url text that does not decode leaves the field absent and sets a flag
 * instead of failing the whole record, so the problem surfaces when the field is needed, as in
 * RsaPrivateKey::decrypt_jweb.
 */
#include "qv/crypto/jweb.h"

#include "qv/encoding/encoding.h"

namespace qv::crypto {

namespace {

// Sets value and flag on both paths, so nothing from an earlier read into the same object
// survives.
void decode_lenient(std::string_view text, JweBytes& out) {
  auto bytes = encoding::base64url_decode(text);
  if (bytes) {
    out = std::move(*bytes);
    out.undecodable = false;
  } else {
    out.reset();
    out.undecodable = true;
  }
}

// iv, data, p2s: null is absent, a text that does not decode is absent.
struct LenientBytes {
  static json::Status read(json::Value& v, json::Mode, JweBytes& out) {
    if (v.is_null()) {
      out.reset();
      out.undecodable = false;
      return {};
    }
    // Leniency covers the content of a string, not its type: a number or an object here still
    // fails the read.
    if (!v.is_string()) return Err(json::invalid_type(json::describe(v), "a string"));
    decode_lenient(v.as_string(), out);
    return {};
  }
  static json::Status read(json::Reader& r, JweBytes& out) {
    QV_ASSIGN_OR_RETURN(bool null, r.read_null());
    if (null) {
      out.reset();
      out.undecodable = false;
      return {};
    }
    QV_ASSIGN_OR_RETURN(std::string_view text, r.read_string());
    decode_lenient(text, out);
    return {};
  }
  static void write(json::Writer& w, const JweBytes& v) {
    w.string(encoding::base64url_encode_nopad(*v));
  }
};

const json::Record<JweB>& description() {
  using json::Presence;
  // Fields with this option may be missing from the input; cty, kid and enc do not have it.
  constexpr json::FieldOptions kOpt{.presence = Presence::kDefault};
  static const auto r = json::Record<JweB>("JweB")
                            .field("cty", &JweB::cty)
                            .field("kid", &JweB::kid)
                            .field("enc", &JweB::enc)
                            .field<LenientBytes>("iv", &JweB::iv, kOpt)
                            .field<LenientBytes>("data", &JweB::data, kOpt)
                            .field("alg", &JweB::alg, kOpt)
                            .field("p2c", &JweB::p2c, kOpt)
                            .field<LenientBytes>("p2s", &JweB::p2s, kOpt);
  return r;
}

}  // namespace

json::Result<JweB> JweB::from_json_bytes(std::string_view bytes) {
  return json::from_json<JweB>(bytes);
}

void JweB::write_json(json::Writer& w) const { json::write_json(w, *this); }

std::string JweB::to_json() const {
  std::string out;
  out.reserve(128);
  json::Writer w(out);
  json::write_json(w, *this);
  return out;
}

}  // namespace qv::crypto

namespace qv::json {

Status Codec<crypto::JweB>::read(Value& v, Mode m, crypto::JweB& out) {
  return crypto::description().read(v, m, out);
}

Status Codec<crypto::JweB>::read(Reader& r, crypto::JweB& out) {
  return crypto::description().read(r, out);
}

// Emits fields in a fixed order and skips the absent ones: with only data set besides cty, kid and
// enc, four members are written. Undecodable fields hold no value, so they are left out too.
void Codec<crypto::JweB>::write(Writer& w, const crypto::JweB& v) {
  w.begin_object();
  w.key("cty");
  w.string(v.cty);
  w.key("kid");
  write_json(w, v.kid);
  w.key("enc");
  w.string(crypto::json_name(v.enc));
  auto bytes = [&](std::string_view key, const crypto::JweBytes& b) {
    if (!b) return;
    w.key(key);
    w.string(encoding::base64url_encode_nopad(*b));
  };
  bytes("iv", v.iv);
  bytes("data", v.data);
  if (v.alg) {
    w.key("alg");
    w.string(*v.alg);
  }
  if (v.p2c) {
    w.key("p2c");
    w.u64(*v.p2c);
  }
  bytes("p2s", v.p2s);
  w.end_object();
}

}  // namespace qv::json
