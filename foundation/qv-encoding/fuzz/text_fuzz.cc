// The encodings and the e-mail address parser on any input. Decoders: what
// decodes re-encodes to a text that decodes to the same bytes, and encoding
// any bytes then decoding gives them back. E-mail addresses: the canonical
// form parses to itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "qv/email/email_address.h"
#include "qv/encoding/encoding.h"

namespace {

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "text fuzz invariant broken: %s\n", what);
  std::abort();
}

template <class Decode, class Encode>
void round_trip(const char* name, std::string_view text, std::span<const std::uint8_t> bytes,
                Decode decode, Encode encode) {
  // Bytes -> text -> the same bytes.
  auto back = decode(encode(bytes));
  if (!back || !std::equal(back->begin(), back->end(), bytes.begin(), bytes.end())) broken(name);
  // Text that decodes: its re-encoding decodes to the same bytes.
  if (auto decoded = decode(text)) {
    auto again = decode(encode(std::span<const std::uint8_t>(decoded->data(), decoded->size())));
    if (!again || *again != *decoded) broken(name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace enc = qv::encoding;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::span<const std::uint8_t> bytes(data, size);
  round_trip("base64", text, bytes, enc::base64_decode, enc::base64_encode_nopad);
  round_trip("base64url", text, bytes, enc::base64url_decode, enc::base64url_encode_nopad);
  round_trip("hex", text, bytes, enc::hex_decode, enc::hex_encode_lower);
  round_trip("base32", text, bytes, enc::base32_decode_lenient, enc::base32_encode_nopad);
  if (auto canonical = enc::base64_decode_canonical(text)) {
    // The canonical decoder accepts only what the plain one reads alike.
    auto plain = enc::base64_decode(text);
    if (!plain || *plain != *canonical) broken("canonical base64 disagrees");
  }
  (void)enc::base64_decode_secret(text);
  (void)enc::hex_decode_secret(text);

  if (auto address = qv::email::parse_email_address(text)) {
    auto again = qv::email::parse_email_address(*address);
    if (!again || *again != *address) broken("a canonical address is not its own canonical form");
    const auto at = address->find('@');
    if (at == std::string::npos || !qv::email::validate_email_domain(address->substr(at + 1)))
      broken("a valid address has an invalid domain");
  }
  return 0;
}
