/*
 * Carries one message, a JSON prelude and a body of arbitrary length, as a run of encrypted frames
 * over a TransportChannel. Sealing writes the prelude frame first and then the body in pieces, the
 * final one marked as last; opening walks the frames in the same order and checks the prelude's
 * times before it decrypts any body. Both sides advance the channel's counters, so messages must
 * be opened in the order they were sealed.
 */
#include "qv/cc_channel/sealed.h"

#include <algorithm>
#include <utility>

#include "qv/json/json.h"

namespace qv::cc_channel {

namespace {

using Kind = SecureChannelErrorKind;

tl::unexpected<SecureChannelError> fail(
    Kind kind, std::source_location where = std::source_location::current()) {
  return tl::make_unexpected(SecureChannelError::here(kind, where));
}

ByteSpan as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// First plaintext byte of a body piece. It sits under the tag, so the end of a message cannot be
// moved on the way.
constexpr std::uint8_t kMorePieces = 0;
constexpr std::uint8_t kLastPiece = 1;

struct PreludeRecord {
  // Built once on first use and shared by writer and reader, which keeps the field names the same
  // in both directions.
  static const json::Record<Prelude>& get() {
    static const auto r =
        json::Record<Prelude>("Prelude")
            .field("remoteMethod", &Prelude::remote_method)
            .field("createdAt", &Prelude::created_at)
            .field("maxTtl", &Prelude::max_ttl, {.write = json::WriteAs::kOmitIfAbsent});
    return r;
  }
};

// Prefixes the length as two big-endian bytes: 300 becomes 01 2c.
bool append_frame(Bytes& out, const Bytes& message) {
  if (message.size() > kMaxMessageLength) return false;
  out.push_back(static_cast<std::uint8_t>(message.size() >> 8));
  out.push_back(static_cast<std::uint8_t>(message.size() & 0xff));
  out.insert(out.end(), message.begin(), message.end());
  return true;
}

// The next frame of `sealed` at `at`, or nothing when it is cut off.
std::optional<ByteSpan> next_frame(ByteSpan sealed, std::size_t& at) {
  if (sealed.size() - at < 2) return std::nullopt;
  const std::size_t len = (std::size_t{sealed[at]} << 8) | sealed[at + 1];
  // Compares against the bytes that remain, after the header is known to fit, so the subtraction
  // cannot wrap. On failure at is left unchanged.
  if (len < kTagLength || sealed.size() - at - 2 < len) return std::nullopt;
  ByteSpan frame = sealed.subspan(at + 2, len);
  at += 2 + len;
  return frame;
}

}  // namespace

std::string write_prelude(const Prelude& prelude) {
  std::string out;
  json::Writer w(out);
  PreludeRecord::get().write(w, prelude);
  return out;
}

Result<Bytes, SecureChannelError> seal_message(TransportChannel& channel, const Prelude& prelude,
                                               ByteSpan body) {
  Bytes out;
  // 19 is the cost of a full piece: 2 length bytes, 1 marker and a 16-byte tag. The 128 is room
  // for the prelude and the last piece; a longer prelude merely causes a reallocation.
  out.reserve(body.size() + body.size() / kMaxPieceLength * 19 + 128);
  const std::string text = write_prelude(prelude);
  QV_ASSIGN_OR_RETURN(Bytes head, channel.encrypt(as_bytes(text)));
  if (!append_frame(out, head)) return fail(Kind::kFailedToEncrypt);
  std::size_t at = 0;
  SecretBuffer piece;
  // Runs at least once, so an empty body still sends a last piece. With 65500-byte pieces, 65501
  // bytes become one full piece and one of a single byte.
  do {
    const std::size_t n = std::min(kMaxPieceLength, body.size() - at);
    const bool last = at + n == body.size();
    piece.clear();
    piece.push_back(last ? kLastPiece : kMorePieces);
    piece.append(body.subspan(at, n));
    QV_ASSIGN_OR_RETURN(Bytes frame, channel.encrypt(piece.bytes()));
    append_frame(out, frame);
    at += n;
  } while (at < body.size());
  return out;
}

Result<OpenedMessage, SecureChannelError> open_message(TransportChannel& channel, ByteSpan sealed,
                                                       std::uint64_t now) {
  std::size_t at = 0;
  auto head = next_frame(sealed, at);
  if (!head) return fail(Kind::kMalformedFrame);
  QV_ASSIGN_OR_RETURN(SecretBuffer prelude_text, channel.decrypt(*head));
  OpenedMessage opened;
  {
    json::Reader r(prelude_text.view());
    if (!PreludeRecord::get().read(r, opened.prelude) || !r.finish())
      return fail(Kind::kInvalidPrelude);
  }
  const Prelude& p = opened.prelude;
  // The order is tested before subtracting because the times are unsigned. A skew equal to the
  // limit is accepted.
  if (p.created_at > now && p.created_at - now > kMaxClockSkewSecs)
    return fail(Kind::kPreludeFromFuture);
  // Tests presence, not value: a max_ttl of 0 is a real limit and does not select the default.
  const std::uint64_t limit = p.max_ttl ? *p.max_ttl : kDefaultMaxAgeSecs;
  if (now > p.created_at && now - p.created_at > limit) return fail(Kind::kPreludeExpired);
  // The body is never longer than what carries it: one allocation.
  opened.body.reserve(sealed.size() - at);
  for (;;) {
    auto frame = next_frame(sealed, at);
    if (!frame) return fail(Kind::kMalformedFrame);
    QV_ASSIGN_OR_RETURN(SecretBuffer piece, channel.decrypt(*frame));
    // The empty test must come first, since the marker read and size() - 1 depend on it.
    if (piece.empty() || piece[0] > kLastPiece || piece.size() - 1 > kMaxPieceLength)
      return fail(Kind::kMalformedFrame);
    opened.body.append(piece.bytes().subspan(1));
    if (piece[0] == kLastPiece) break;
  }
  // Bytes after the last piece are refused, so a sealed message has exactly one extent.
  if (at != sealed.size()) return fail(Kind::kMalformedFrame);
  return opened;
}

Result<Bytes, SecureChannelError> seal_request(TransportChannel& channel, std::string_view path,
                                               ByteSpan body, std::uint64_t now) {
  // Sends no max_ttl, so the opener applies kDefaultMaxAgeSecs.
  return seal_message(channel, Prelude{std::string(path), now, std::nullopt}, body);
}

Result<SecretBuffer, SecureChannelError> open_response(TransportChannel& channel, ByteSpan sealed,
                                                       std::uint64_t now) {
  QV_ASSIGN_OR_RETURN(OpenedMessage opened, open_message(channel, sealed, now));
  return std::move(opened.body);
}

}  // namespace qv::cc_channel
