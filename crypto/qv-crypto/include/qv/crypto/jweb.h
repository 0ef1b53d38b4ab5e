// File: qv/crypto/jweb.h
//
// The encrypted-data record: one ciphertext with what is needed to open it.
// Every wrapped key and encrypted payload of an account travels in it.
//
//   QV_ASSIGN_OR_RETURN(qv::crypto::JweB rec, qv::crypto::JweB::from_json_bytes(body));
//   std::string out; qv::json::Writer w(out); qv::json::write_json(w, rec);
//   // {"cty":"k7+jwk+json","kid":"...","enc":"A256GCM","iv":"...","data":"..."}
//
// Reading: an object (cty, kid and enc required, in that order of checking)
// or an array of up to eight members (cty, kid, enc, iv, data, alg, p2c,
// p2s). iv, data and p2s are base64url; a text that does not decode reads
// as absent without an error (data then remembers it, so that opening can
// refuse it instead of taking it for an empty record). Writing: compact,
// cty, kid and enc always, the others only when present.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/crypto/jwk.h"
#include "qv/crypto/kid.h"
#include "qv/json/json.h"

namespace qv::crypto {

// The content type of every record this library makes.
inline constexpr std::string_view kJweContentType = "k7+jwk+json";

// An optional byte member that also remembers a text that did not decode.
class JweBytes : public std::optional<std::vector<std::uint8_t>> {
 public:
  using std::optional<std::vector<std::uint8_t>>::optional;
  using std::optional<std::vector<std::uint8_t>>::operator=;
  // True when the member held a text that is not base64url.
  bool undecodable = false;

  const std::optional<std::vector<std::uint8_t>>& base() const { return *this; }
  friend bool operator==(const JweBytes& a, const JweBytes& b) { return a.base() == b.base(); }
};

struct JweB {
  std::string cty;
  Kid kid = Kid::from_str("");
  JwkAlg enc = JwkAlg::kA256Gcm;
  JweBytes iv;
  JweBytes data;
  std::optional<std::string> alg;
  std::optional<std::uint32_t> p2c;
  JweBytes p2s;

  // One whole JSON text; whitespace only around it.
  static json::Result<JweB> from_json_bytes(std::string_view bytes);
  // The object: cty, kid and enc, then iv, data, alg, p2c and p2s when
  // present. A Cek kid has no text: the writer is marked failed.
  void write_json(json::Writer& w) const;
  // The compact JSON text.
  std::string to_json() const;
  JweB clone() const { return *this; }

  friend bool operator==(const JweB& a, const JweB& b) {
    return a.cty == b.cty && a.kid == b.kid && a.enc == b.enc && a.iv == b.iv && a.data == b.data &&
           a.alg == b.alg && a.p2c == b.p2c && a.p2s == b.p2s;
  }
};

}  // namespace qv::crypto

namespace qv::json {

// JweB as a member of other records (required: any value other than an
// object or array, null included, is "invalid type: ..., expected struct
// JweB"); std::optional<JweB> reads null as absent.
template <>
struct Codec<crypto::JweB> {
  static Status read(Value& v, Mode m, crypto::JweB& out);
  static Status read(Reader& r, crypto::JweB& out);
  static void write(Writer& w, const crypto::JweB& v);
};

}  // namespace qv::json
