// File: qv/cc_channel/noise.h
//
// The Noise protocol "Noise_NX_25519_ChaChaPoly_SHA256" (X25519, ChaCha20-
// Poly1305, SHA-256; revision 34 of the Noise framework): the two-message
// handshake of the NX pattern and the transport that follows it.
//
//   -> e
//   <- e, ee, s, es
//
//   auto hs = HandshakeState::initiator();
//   Bytes first = hs.write_message({}).value();          // to the responder
//   SecretBuffer payload = hs.read_message(answer).value();
//   auto peer = hs.remote_static();                       // the responder's key
//   TransportChannel channel = std::move(hs).into_transport().value();
//   Bytes wire = channel.encrypt(plaintext).value();
//
// The prologue is empty unless given. Transport messages use the implicit
// nonce of the framework: a counter per direction, starting at 0 and
// advanced by every successful encryption or decryption, so both ends must
// process messages in the order they were sent. A message is at most
// 65,535 bytes, its plaintext at most 65,519.
//
// Every key (ephemeral, static, chaining key, cipher keys) lives in wiping
// memory and is cleared when its holder goes. A state is a plain value: use
// it from one thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "qv/cc_channel/error.h"
#include "qv/result.h"
#include "qv/secret.h"

namespace qv::cc_channel {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;
using PublicKey = std::array<std::uint8_t, 32>;

inline constexpr std::string_view kProtocolName = "Noise_NX_25519_ChaChaPoly_SHA256";
inline constexpr std::size_t kMaxMessageLength = 65535;
inline constexpr std::size_t kTagLength = 16;
inline constexpr std::size_t kMaxPlaintextLength = kMaxMessageLength - kTagLength;

// An X25519 key pair.
class KeyPair {
 public:
  static KeyPair generate();
  // Nothing unless `private_key` is 32 bytes.
  static std::optional<KeyPair> from_private(ByteSpan private_key);
  KeyPair(KeyPair&&) noexcept;
  KeyPair& operator=(KeyPair&&) noexcept;
  ~KeyPair();
  KeyPair clone() const;
  PublicKey public_key() const;

  struct Impl;  // internal
  const Impl& impl() const { return *impl_; }

 private:
  explicit KeyPair(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

class TransportChannel;

class HandshakeState {
 public:
  // `ephemeral` fixes the ephemeral key (known-answer tests); a fresh one is
  // made otherwise.
  static HandshakeState initiator(ByteSpan prologue = {},
                                  std::optional<KeyPair> ephemeral = std::nullopt);
  static HandshakeState responder(KeyPair static_key, ByteSpan prologue = {},
                                  std::optional<KeyPair> ephemeral = std::nullopt);
  HandshakeState(HandshakeState&&) noexcept;
  HandshakeState& operator=(HandshakeState&&) noexcept;
  ~HandshakeState();

  // The next message of the pattern with `payload` (encrypted once a key
  // exists). kFailedToBuildHandshake when it is not this side's turn,
  // kFailedToEncrypt when the message would be too long.
  Result<Bytes, SecureChannelError> write_message(ByteSpan payload);
  // Reads the peer's next message; the payload in a fresh buffer.
  // kFailedToDecrypt for a message that is short, too long, not this side's
  // turn or does not decrypt; the state is then unusable.
  Result<SecretBuffer, SecureChannelError> read_message(ByteSpan message);

  bool finished() const noexcept;
  // The responder's static key once the initiator has read it.
  std::optional<PublicKey> remote_static() const;
  std::array<std::uint8_t, 32> handshake_hash() const;
  // The transport of a finished handshake, both nonces at 0.
  // kFailedToBuildHandshake before the handshake has finished.
  Result<TransportChannel, SecureChannelError> into_transport() &&;

  struct Impl;  // internal

 private:
  explicit HandshakeState(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

class TransportChannel {
 public:
  TransportChannel(TransportChannel&&) noexcept;
  TransportChannel& operator=(TransportChannel&&) noexcept;
  ~TransportChannel();

  // kFailedToEncrypt when the plaintext is longer than kMaxPlaintextLength
  // or the sending nonces are used up.
  Result<Bytes, SecureChannelError> encrypt(ByteSpan plaintext);
  // kFailedToDecrypt when the message does not decrypt under the next
  // receiving nonce; the nonce advances only on success.
  Result<SecretBuffer, SecureChannelError> decrypt(ByteSpan message);

  std::uint64_t sending_nonce() const noexcept;
  std::uint64_t receiving_nonce() const noexcept;

  struct Impl;  // internal

 private:
  friend class HandshakeState;
  explicit TransportChannel(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::cc_channel
