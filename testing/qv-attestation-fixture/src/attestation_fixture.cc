/*
 * Turns freshly generated keys into a signed CBOR attestation document, in steps a test can step
 * into. Chain::make issues three linked certificates, document_for copies their DER into a
 * Document, encode_document writes that as CBOR, and sign1 wraps the bytes in a signed envelope.
 * Lengths and counts go through head(), which must run before the content it announces. Nothing is
 * kept between calls, so a test may change a field before encoding.
 */
#include "qv/attestation_fixture/attestation_fixture.h"

#include <string_view>

namespace qv::attestation_fixture {

namespace {

// The encoder an enclave would use (definite lengths, preferred heads).
void head(Bytes& out, std::uint8_t major, std::uint64_t arg) {
  // The major type fills the top three bits; the low five hold a small argument or the code of its
  // width. A map of 9 pairs is the single byte 0xa9, a 48-byte string starts 0x58 0x30.
  const auto m = static_cast<std::uint8_t>(major << 5);
  if (arg < 24) {
    out.push_back(static_cast<std::uint8_t>(m | arg));
    return;
  }
  const int n = arg <= 0xff ? 1 : arg <= 0xffff ? 2 : arg <= 0xffffffffu ? 4 : 8;
  out.push_back(static_cast<std::uint8_t>(m | (n == 1 ? 24 : n == 2 ? 25 : n == 4 ? 26 : 27)));
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(arg >> (8 * i)));
}
void text(Bytes& out, std::string_view t) {
  head(out, 3, t.size());
  out.insert(out.end(), t.begin(), t.end());
}
void bytes(Bytes& out, const Bytes& b) {
  head(out, 2, b.size());
  out.insert(out.end(), b.begin(), b.end());
}
void bytes_or_null(Bytes& out, const std::optional<Bytes>& b) {
  if (b)
    bytes(out, *b);
  else
    out.push_back(0xf6);
}

}  // namespace

Chain Chain::make(std::int64_t not_before, std::int64_t not_after, KeyKind leaf_kind,
                  std::vector<std::string> leaf_eku) {
  Chain c{Key::generate(KeyKind::kP384),
          Key::generate(KeyKind::kP384),
          Key::generate(leaf_kind),
          {},
          {},
          {}};
  // The two CAs outlive the leaf by a day, so just after not_after only the leaf has expired.
  const std::int64_t ca_end = not_after + 86400;
  c.root = test_pki::issue({.subject = {{"CN", "enclave test root"}},
                            .not_before = not_before,
                            .not_after = ca_end,
                            .ca = true},
                           c.root_key, nullptr, c.root_key);
  c.mid = test_pki::issue({.subject = {{"CN", "enclave test zone"}},
                           .not_before = not_before,
                           .not_after = ca_end,
                           .ca = true},
                          c.mid_key, &c.root, c.root_key);
  c.leaf = test_pki::issue({.subject = {{"CN", "i-0f1e2d3c4b5a69788-enc0123456789abcd"}},
                            .not_before = not_before,
                            .not_after = not_after,
                            .eku = std::move(leaf_eku),
                            .key_usage = "digitalSignature"},
                           c.leaf_key, &c.mid, c.mid_key);
  return c;
}

Document document_for(const Chain& chain, std::int64_t now) {
  Document d;
  d.timestamp = static_cast<std::uint64_t>(now) * 1000;
  // PCR 0 is 48 bytes of 0xa0 and PCR 15 is 48 bytes of 0xaf, so a mixed-up index shows in the
  // value.
  for (std::uint64_t i = 0; i < 16; ++i)
    d.pcrs.emplace_back(i, Bytes(48, static_cast<std::uint8_t>(0xa0 + i)));
  d.certificate = chain.leaf.der;
  d.cabundle = {chain.root.der, chain.mid.der};
  return d;
}

Bytes encode_document(const Document& doc) {
  Bytes out;
  // The count must match the pairs written below. The last three fields count even when absent,
  // because their keys are then written with null.
  head(out, 5, 9);
  text(out, "module_id");
  text(out, doc.module_id);
  text(out, "digest");
  text(out, doc.digest);
  text(out, "timestamp");
  head(out, 0, doc.timestamp);
  text(out, "pcrs");
  head(out, 5, doc.pcrs.size());
  for (const auto& [index, value] : doc.pcrs) {
    head(out, 0, index);
    bytes(out, value);
  }
  text(out, "certificate");
  bytes(out, doc.certificate);
  text(out, "cabundle");
  head(out, 4, doc.cabundle.size());
  for (const Bytes& c : doc.cabundle) bytes(out, c);
  text(out, "public_key");
  bytes_or_null(out, doc.public_key);
  text(out, "user_data");
  bytes_or_null(out, doc.user_data);
  text(out, "nonce");
  bytes_or_null(out, doc.nonce);
  return out;
}

Bytes sign1(const std::optional<Bytes>& payload, const Key& key, bool tagged) {
  const Bytes protected_header = {0xa1, 0x01, 0x38, 0x22};  // {1: -35}
  Bytes to_sign;
  head(to_sign, 4, 4);
  text(to_sign, "Signature1");
  bytes(to_sign, protected_header);
  bytes(to_sign, {});
  // An absent payload is signed as an empty byte string, while the envelope carries null in its
  // place.
  bytes(to_sign, payload ? *payload : Bytes{});
  const Bytes signature = key.sign_fixed(to_sign);
  Bytes out;
  // 0xd2 is CBOR tag 18, which marks a COSE_Sign1; it is not part of the signed bytes.
  if (tagged) out.push_back(0xd2);
  head(out, 4, 4);
  bytes(out, protected_header);
  head(out, 5, 0);
  bytes_or_null(out, payload);
  bytes(out, signature);
  return out;
}

}  // namespace qv::attestation_fixture
