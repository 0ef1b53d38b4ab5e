// Internal to qv-sdk-cc-client: JSON codecs shared by the session bridge's
// answer and the enclave's handshake payload.
#pragma once

#include <vector>

#include "qv/json/json.h"

namespace qv::cc_client::internal {

// A JSON string holding base64url without padding, canonical ("base64
// ASCII text"); a bad text fails with the decoder's message.
struct Base64BytesCodec {
  static json::Status read(json::Value& v, json::Mode m, std::vector<std::uint8_t>& out);
  static json::Status read(json::Reader& r, std::vector<std::uint8_t>& out);
  static void write(json::Writer& w, const std::vector<std::uint8_t>& b);
};

}  // namespace qv::cc_client::internal
