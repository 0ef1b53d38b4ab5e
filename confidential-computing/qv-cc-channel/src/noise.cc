/*
 * Runs the two-message Noise NX handshake over X25519, ChaCha20-Poly1305 and SHA-256, then turns
 * its result into one cipher per direction. Handshake steps feed public keys, shared secrets and
 * ciphertexts into a SymmetricState, whose running hash and chaining key must evolve identically
 * on both sides. The order is fixed: the initiator writes, the responder reads and writes, the
 * initiator reads, and then both call into_transport. Transport messages carry no counter, so they
 * must be opened in the order they were sealed.
 */
#include "qv/cc_channel/noise.h"

#include <cstring>
#include <utility>

#include "qv/crypto/internal/primitives.h"

namespace qv::cc_channel {

namespace prim = qv::crypto::internal;
using Kind = SecureChannelErrorKind;

namespace {

constexpr std::size_t kHashLen = 32;
constexpr std::size_t kDhLen = 32;
// Both directions stop here, so the counter cannot wrap to 0 and reuse a nonce under the same key.
constexpr std::uint64_t kNonceLimit = ~std::uint64_t{0};  // reserved by the framework

// The default argument is evaluated at the caller, so the error records the failing return
// statement and not this helper.
tl::unexpected<SecureChannelError> fail(
    Kind kind, std::source_location where = std::source_location::current()) {
  return tl::make_unexpected(SecureChannelError::here(kind, where));
}

// The framework's CipherState.
struct CipherState {
  SecretBuffer key;  // empty until a key is mixed in
  std::uint64_t nonce = 0;

  bool has_key() const { return !key.empty(); }

  // Four zero bytes, then the counter in little-endian order: n = 258 gives 02 01 at offsets 4 and
  // 5 and zeros elsewhere.
  static std::array<std::uint8_t, 12> nonce_bytes(std::uint64_t n) {
    std::array<std::uint8_t, 12> out{};
    for (int i = 0; i < 8; ++i) out[4 + i] = static_cast<std::uint8_t>(n >> (8 * i));
    return out;
  }

  // Appends to out, which may already hold data. Without a key the plaintext passes through
  // unchanged and the nonce stays put, which is why the first handshake payload travels in the
  // clear.
  bool encrypt(ByteSpan ad, ByteSpan plaintext, Bytes& out) {
    if (!has_key()) {
      out.insert(out.end(), plaintext.begin(), plaintext.end());
      return true;
    }
    if (nonce == kNonceLimit) return false;
    const auto n = nonce_bytes(nonce);
    if (!prim::chacha20_poly1305_seal(key.bytes(), n, ad, plaintext, out)) return false;
    ++nonce;
    return true;
  }

  bool decrypt(ByteSpan ad, ByteSpan ciphertext, SecretBuffer& out) {
    if (!has_key()) {
      out = SecretBuffer(ciphertext);
      return true;
    }
    if (nonce == kNonceLimit) return false;
    const auto n = nonce_bytes(nonce);
    if (!prim::chacha20_poly1305_open(key.bytes(), n, ad, ciphertext, out)) return false;
    // Moves on only after the tag has verified, so a rejected message does not put the receiver
    // out of step with the sender.
    ++nonce;
    return true;
  }
};

// HKDF of the framework (HMAC-SHA-256 with the chaining key as its key),
// two outputs.
std::pair<SecretBuffer, SecretBuffer> noise_hkdf(ByteSpan chaining_key, ByteSpan ikm) {
  SecretBuffer temp(kHashLen), out1(kHashLen), out2(kHashLen);
  // Extract step: temp is the HMAC of ikm under the chaining key, and it keys both expand outputs.
  prim::PreparedHmac(prim::Hash::kSha256, chaining_key).sign(ikm, temp.bytes());
  const prim::PreparedHmac expand(prim::Hash::kSha256, temp.bytes());
  const std::uint8_t one = 1, two = 2;
  expand.sign(ByteSpan(&one, 1), out1.bytes());
  // The second output covers the first one followed by the byte 2, so the order of these two calls
  // matters.
  expand.sign({out1.bytes(), ByteSpan(&two, 1)}, out2.bytes());
  return {std::move(out1), std::move(out2)};
}

// The framework's SymmetricState.
struct SymmetricState {
  CipherState cipher;
  SecretBuffer chaining_key;
  // Transcript hash, passed as associated data to each handshake encryption. If the sides saw
  // different bytes, the next tag check fails.
  std::array<std::uint8_t, kHashLen> h{};

  void initialize() {
    // A name of exactly 32 bytes fills h directly, with neither hashing nor padding.
    static_assert(kProtocolName.size() == kHashLen, "the name is used as the first hash");
    std::memcpy(h.data(), kProtocolName.data(), kHashLen);
    chaining_key = SecretBuffer(ByteSpan(h));
  }
  void mix_hash(ByteSpan data) { h = prim::sha256({ByteSpan(h), data}); }
  void mix_key(ByteSpan ikm) {
    auto [ck, key] = noise_hkdf(chaining_key.bytes(), ikm);
    chaining_key = std::move(ck);
    cipher.key = std::move(key);
    // A new key starts its own nonce sequence; the peer resets at the same step.
    cipher.nonce = 0;
  }
  bool encrypt_and_hash(ByteSpan plaintext, Bytes& out) {
    // out already holds the public key and perhaps the encrypted static key, so only the bytes
    // from here on are new. For the payload of the second message start is 32 + 48 = 80.
    const std::size_t start = out.size();
    if (!cipher.encrypt(h, plaintext, out)) return false;
    mix_hash(ByteSpan(out).subspan(start));
    return true;
  }
  bool decrypt_and_hash(ByteSpan ciphertext, SecretBuffer& out) {
    if (!cipher.decrypt(h, ciphertext, out)) return false;
    // Hashes the ciphertext, as the writer does, and only after h has served as associated data
    // for opening it.
    mix_hash(ciphertext);
    return true;
  }
};

// Yields nothing if the peer key cannot be loaded; callers end the step on an empty result.
std::optional<SecretBuffer> dh(const prim::Pkey& own, ByteSpan peer_public) {
  prim::Pkey peer = prim::x25519_public(peer_public);
  if (!peer) return std::nullopt;
  return prim::x25519_shared(own.get(), peer.get());
}

}  // namespace

// ---- KeyPair ----

struct KeyPair::Impl {
  prim::Pkey key;
};

KeyPair::KeyPair(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
KeyPair::KeyPair(KeyPair&&) noexcept = default;
KeyPair& KeyPair::operator=(KeyPair&&) noexcept = default;
KeyPair::~KeyPair() = default;

KeyPair KeyPair::generate() {
  return KeyPair(std::make_unique<Impl>(Impl{prim::x25519_generate()}));
}

std::optional<KeyPair> KeyPair::from_private(ByteSpan private_key) {
  prim::Pkey key = prim::x25519_from_private(private_key);
  if (!key) return std::nullopt;
  return KeyPair(std::make_unique<Impl>(Impl{std::move(key)}));
}

KeyPair KeyPair::clone() const {
  return KeyPair(std::make_unique<Impl>(Impl{prim::share(impl_->key)}));
}

PublicKey KeyPair::public_key() const { return prim::x25519_public_bytes(impl_->key.get()); }

// ---- HandshakeState ----

struct HandshakeState::Impl {
  bool initiator = true;
  int next_message = 0;  // 0: "e"; 1: "e, ee, s, es"; 2: finished
  // Once set, reading, writing and finished() all refuse for the rest of this object's life.
  bool broken = false;
  SymmetricState symmetric;
  // Set only for the responder, which must have a static key to send in the second message.
  std::optional<KeyPair> s;
  // May be supplied up front, which makes the output reproducible; otherwise write_message
  // generates it.
  std::optional<KeyPair> e;
  std::optional<PublicKey> rs;
  // Saved by read_message because the responder needs it later for both of its key agreements.
  std::optional<PublicKey> re;

  // Message 0 belongs to the initiator and message 1 to the responder, so the two comparisons must
  // agree.
  bool my_turn() const { return !broken && next_message < 2 && ((next_message == 0) == initiator); }
};

HandshakeState::HandshakeState(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HandshakeState::HandshakeState(HandshakeState&&) noexcept = default;
HandshakeState& HandshakeState::operator=(HandshakeState&&) noexcept = default;
HandshakeState::~HandshakeState() = default;

HandshakeState HandshakeState::initiator(ByteSpan prologue, std::optional<KeyPair> ephemeral) {
  auto impl = std::make_unique<Impl>();
  impl->initiator = true;
  impl->symmetric.initialize();
  // Mixed in even when empty. A prologue mismatch goes unnoticed in the unencrypted first message
  // and shows up as a failed tag in the second.
  impl->symmetric.mix_hash(prologue);
  impl->e = std::move(ephemeral);
  return HandshakeState(std::move(impl));
}

HandshakeState HandshakeState::responder(KeyPair static_key, ByteSpan prologue,
                                         std::optional<KeyPair> ephemeral) {
  auto impl = std::make_unique<Impl>();
  impl->initiator = false;
  impl->symmetric.initialize();
  impl->symmetric.mix_hash(prologue);
  impl->s = std::move(static_key);
  impl->e = std::move(ephemeral);
  return HandshakeState(std::move(impl));
}

Result<Bytes, SecureChannelError> HandshakeState::write_message(ByteSpan payload) {
  Impl& st = *impl_;
  // Refused before anything is touched, so a write out of turn leaves the handshake usable.
  if (!st.my_turn()) return fail(Kind::kFailedToBuildHandshake);
  Bytes out;
  // "e" opens both messages.
  if (!st.e) st.e = KeyPair::generate();
  const PublicKey e_pub = st.e->public_key();
  out.insert(out.end(), e_pub.begin(), e_pub.end());
  // The key is sent in the clear, but hashing it binds it to the later tags.
  st.symmetric.mix_hash(e_pub);
  if (st.next_message == 1) {
    // "ee", "s", "es" of the responder.
    auto ee = dh(st.e->impl().key, *st.re);
    if (!ee) return fail(Kind::kFailedToBuildHandshake);
    // The first key of the handshake: from here on output is encrypted, starting with the
    // responder's static key.
    st.symmetric.mix_key(ee->bytes());
    const PublicKey s_pub = st.s->public_key();
    if (!st.symmetric.encrypt_and_hash(s_pub, out)) return fail(Kind::kFailedToEncrypt);
    // Only the holder of the static private key can compute this secret, so the payload tag that
    // follows authenticates the responder.
    auto es = dh(st.s->impl().key, *st.re);
    if (!es) return fail(Kind::kFailedToBuildHandshake);
    st.symmetric.mix_key(es->bytes());
  }
  // The size limit covers the whole message. An empty payload in the second one gives 32 + 48 + 16
  // = 96 bytes.
  if (!st.symmetric.encrypt_and_hash(payload, out) || out.size() > kMaxMessageLength) {
    st.broken = true;
    return fail(Kind::kFailedToEncrypt);
  }
  ++st.next_message;
  return out;
}

Result<SecretBuffer, SecureChannelError> HandshakeState::read_message(ByteSpan message) {
  Impl& st = *impl_;
  // The opposite of my_turn: message 0 is read by the responder, message 1 by the initiator.
  const bool theirs = !st.broken && st.next_message < 2 && ((st.next_message == 0) != st.initiator);
  // The lower bound guarantees a full public key for the copy below. Unlike a write out of turn, a
  // refusal here ends the handshake.
  if (!theirs || message.size() > kMaxMessageLength || message.size() < kDhLen) {
    st.broken = true;
    return fail(Kind::kFailedToDecrypt);
  }
  PublicKey re{};
  std::memcpy(re.data(), message.data(), kDhLen);
  st.re = re;
  st.symmetric.mix_hash(re);
  std::size_t at = kDhLen;
  if (st.next_message == 1) {
    // "ee", "s", "es" as the initiator reads them.
    const std::size_t s_len = kDhLen + kTagLength;
    auto ee = dh(st.e->impl().key, re);
    // Checked before slicing: the second message needs at least 32 + 48 + 16 = 96 bytes.
    if (!ee || message.size() < at + s_len + kTagLength) {
      st.broken = true;
      return fail(Kind::kFailedToDecrypt);
    }
    st.symmetric.mix_key(ee->bytes());
    SecretBuffer rs;
    if (!st.symmetric.decrypt_and_hash(message.subspan(at, s_len), rs) || rs.size() != kDhLen) {
      st.broken = true;
      return fail(Kind::kFailedToDecrypt);
    }
    at += s_len;
    PublicKey remote{};
    std::memcpy(remote.data(), rs.data(), kDhLen);
    // Own ephemeral with the remote static key gives the same secret that the responder derives
    // from its static key and our ephemeral one.
    auto es = dh(st.e->impl().key, remote);
    if (!es) {
      st.broken = true;
      return fail(Kind::kFailedToDecrypt);
    }
    // Provisional until the payload opens, since that tag is the first one keyed with this secret.
    st.rs = remote;
    st.symmetric.mix_key(es->bytes());
  }
  SecretBuffer payload;
  if (!st.symmetric.decrypt_and_hash(message.subspan(at), payload)) {
    st.broken = true;
    st.rs.reset();  // not authenticated
    return fail(Kind::kFailedToDecrypt);
  }
  ++st.next_message;
  return payload;
}

bool HandshakeState::finished() const noexcept {
  return !impl_->broken && impl_->next_message == 2;
}

// Stays empty on the responder, because the initiator sends no static key in this pattern.
std::optional<PublicKey> HandshakeState::remote_static() const { return impl_->rs; }

// Equal on both sides once they finish. Read it before into_transport, which releases the state it
// comes from.
std::array<std::uint8_t, 32> HandshakeState::handshake_hash() const { return impl_->symmetric.h; }

// ---- TransportChannel ----

struct TransportChannel::Impl {
  // Separate keys and counters keep the two directions from sharing a nonce under one key.
  CipherState send;
  CipherState receive;
};

TransportChannel::TransportChannel(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TransportChannel::TransportChannel(TransportChannel&&) noexcept = default;
TransportChannel& TransportChannel::operator=(TransportChannel&&) noexcept = default;
TransportChannel::~TransportChannel() = default;

Result<TransportChannel, SecureChannelError> HandshakeState::into_transport() && {
  if (!finished()) return fail(Kind::kFailedToBuildHandshake);
  // The first key carries initiator to responder, the second the reverse, hence the swapped
  // assignment below.
  auto [k1, k2] = noise_hkdf(impl_->symmetric.chaining_key.bytes(), {});
  auto t = std::make_unique<TransportChannel::Impl>();
  if (impl_->initiator) {
    t->send.key = std::move(k1);
    t->receive.key = std::move(k2);
  } else {
    t->send.key = std::move(k2);
    t->receive.key = std::move(k1);
  }
  // Destroys the handshake state, so this object must not be used for further steps.
  impl_.reset();
  return TransportChannel(std::move(t));
}

Result<Bytes, SecureChannelError> TransportChannel::encrypt(ByteSpan plaintext) {
  Bytes out;
  // Length is tested first, so an oversized plaintext consumes no nonce.
  if (plaintext.size() > kMaxPlaintextLength || !impl_->send.encrypt({}, plaintext, out))
    return fail(Kind::kFailedToEncrypt);
  return out;
}

Result<SecretBuffer, SecureChannelError> TransportChannel::decrypt(ByteSpan message) {
  SecretBuffer out;
  if (message.size() > kMaxMessageLength || message.size() < kTagLength ||
      !impl_->receive.decrypt({}, message, out))
    return fail(Kind::kFailedToDecrypt);
  return out;
}

std::uint64_t TransportChannel::sending_nonce() const noexcept { return impl_->send.nonce; }
std::uint64_t TransportChannel::receiving_nonce() const noexcept { return impl_->receive.nonce; }

}  // namespace qv::cc_channel
