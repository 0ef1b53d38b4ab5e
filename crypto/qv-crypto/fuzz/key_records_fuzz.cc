// Any bytes through every key-record reader. Invariants: a record that reads
// is written and read again and comes back the same (an envelope byte for
// byte).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "qv/crypto/envelope.h"
#include "qv/crypto/jweb.h"
#include "qv/crypto/jwk.h"
#include "qv/crypto/key_records.h"
#include "qv/crypto/keyset.h"
#include "qv/crypto/symmetric_key.h"

namespace {

using namespace qv::crypto;
namespace json = qv::json;

// Aborts so that a broken invariant ends the process like a crash, in builds with NDEBUG as well.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken invariant: %s\n", what);
    std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The input may be spelled differently from what write_jwk produces, so the check compares the
  // first written form with the second and not with the input.
  if (auto jwk = read_jwk(text)) {
    const qv::SecretBuffer once = write_jwk(*jwk);
    auto again = read_jwk(once.view());
    check(again.has_value(), "a written Jwk reads");
    check(write_jwk(*again) == once, "a Jwk writes the same twice");
    (void)SymmetricKey::from_jwk(std::move(*again));
  }
  // Compares the parsed records, not their text, since member order or spacing in the input may
  // differ from to_json.
  if (auto rec = JweB::from_json_bytes(text)) {
    auto again = JweB::from_json_bytes(rec->to_json());
    check(again.has_value() && *again == *rec, "a written JweB reads back equal");
  }
  (void)read_jwk_rsa(text);
  (void)read_jwk_ec(text);
  (void)KeysetsResponse::read_json(text);
  (void)EncryptedKeyset::read_json(text);
  // The envelope fields account for each input byte, with any trailing bytes kept as content, so
  // here the output can be held against the input itself.
  if (auto env = envelope_read({data, size})) {
    auto bytes = envelope_write(*env);
    check(bytes.has_value() &&
              std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()) == text,
          "an envelope writes back byte for byte");
  }
  json::Reader r(text);
  (void)read_workload_keyset_list(r);
  return 0;
}
