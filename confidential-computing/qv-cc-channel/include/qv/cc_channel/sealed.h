// File: qv/cc_channel/sealed.h
//
// Sealed messages between the client and the enclave over an established
// transport channel: a prelude naming the request and its time, then the
// body cut into pieces.
//
//   Bytes wire = seal_request(channel, "/v1/environments/x/variables", body, now).value();
//   ...
//   SecretBuffer answer = open_response(channel, answer_body, now).value();
//
// The sealed-message frame (our own choice; the enclave must speak the same):
//   message = frame(prelude) frame(piece)... ; nothing may follow the last piece
//   frame   = length (2 bytes, big-endian, 16..65,535) || one Noise transport message
//   prelude frame plaintext: the Prelude as compact JSON
//     {"remoteMethod":"/path","createdAt":1700000000[,"maxTtl":30]}
//   piece frame plaintext:   flag (1 byte: 0 more pieces follow, 1 last piece)
//                            || at most 65,500 body bytes
// An empty body is one last piece with no bytes. Each frame takes the next
// nonce of its direction, so frames cannot be reordered, dropped or replayed
// without the next decryption failing.
//
// Opening checks the prelude's time: createdAt more than kMaxClockSkewSecs
// ahead of `now` is kPreludeFromFuture; an age above maxTtl (or above
// kDefaultMaxAgeSecs when the prelude names none) is kPreludeExpired.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qv/cc_channel/noise.h"

namespace qv::cc_channel {

inline constexpr std::size_t kMaxPieceLength = 65500;
inline constexpr std::uint64_t kDefaultMaxAgeSecs = 300;
inline constexpr std::uint64_t kMaxClockSkewSecs = 60;

struct Prelude {
  std::string remote_method;
  std::uint64_t created_at = 0;  // seconds since 1970
  std::optional<std::uint16_t> max_ttl;
  friend bool operator==(const Prelude&, const Prelude&) = default;
};

std::string write_prelude(const Prelude& prelude);

struct OpenedMessage {
  Prelude prelude;
  SecretBuffer body;
};

// Seals `prelude` and `body` as one message; kFailedToEncrypt when the
// prelude does not fit one frame.
Result<Bytes, SecureChannelError> seal_message(TransportChannel& channel, const Prelude& prelude,
                                               ByteSpan body);
// Opens one whole message. Errors: kMalformedFrame (cut off, zero-length or
// trailing frames, no last piece, a bad flag), kFailedToDecrypt,
// kInvalidPrelude, kPreludeExpired, kPreludeFromFuture.
Result<OpenedMessage, SecureChannelError> open_message(TransportChannel& channel, ByteSpan sealed,
                                                       std::uint64_t now);

// The client's side: a request whose prelude names `path`, created `now`,
// without a time to live; and the answer's body.
Result<Bytes, SecureChannelError> seal_request(TransportChannel& channel, std::string_view path,
                                               ByteSpan body, std::uint64_t now);
Result<SecretBuffer, SecureChannelError> open_response(TransportChannel& channel, ByteSpan sealed,
                                                       std::uint64_t now);

}  // namespace qv::cc_channel
