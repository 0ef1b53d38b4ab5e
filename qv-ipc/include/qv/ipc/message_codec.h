// File: qv/ipc/message_codec.h
//
// Decoding one frame body into the expected envelope or into an unknown message.
// A decoder never refuses well-formed JSON because it does not recognise it: a
// body whose envelope does not read becomes `Unrecognized`, with the numeric
// `callbackId` picked out of it so that the host can still answer.
//
//   auto read = [](std::string_view text) -> qv::json::Result<Env> {
//     qv::json::Reader r(text);   // checks UTF-8
//     r.check_skipped();          // and what it skips: the reading is the body's check
//     Env out{};
//     QV_TRY(qv::json::Codec<Env>::read(r, out));
//     QV_TRY(r.finish());
//     return out;
//   };
//   auto msg = qv::ipc::decode_body<Env>(body, read);
//   // msg->message holds Env or Unrecognized{callback_id}; msg->raw is the body.
//
//   // A codec for FramedTransport (see framed_transport.h):
//   using AppCodec = qv::ipc::MessageCodec<Env, &read_env>;
//
// Errors: `MessageCodecError` Io (stream or transport condition, oversize frame),
// Json (the body is not JSON: message with " at line L column C"), MsgTooBig
// (an outgoing body over 1,048,576 bytes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qv/ipc/frame.h"
#include "qv/io_error.h"
#include "qv/json/error.h"
#include "qv/json/string_text.h"
#include "qv/json/value.h"
#include "qv/result.h"

namespace qv::ipc {

enum class MessageCodecErrorKind { kIo, kJson, kMsgTooBig };

class MessageCodecError {
 public:
  static MessageCodecError io(IoError e) { return MessageCodecError(std::move(e)); }
  static MessageCodecError json(json::Error e) { return MessageCodecError(std::move(e)); }
  static MessageCodecError msg_too_big() { return MessageCodecError(std::monostate()); }

  MessageCodecErrorKind kind() const { return static_cast<MessageCodecErrorKind>(v_.index()); }
  const IoError* io_error() const { return std::get_if<IoError>(&v_); }
  const json::Error* json_error() const { return std::get_if<json::Error>(&v_); }

  friend bool operator==(const MessageCodecError&, const MessageCodecError&) = default;

 private:
  explicit MessageCodecError(std::variant<IoError, json::Error, std::monostate> v)
      : v_(std::move(v)) {}
  std::variant<IoError, json::Error, std::monostate> v_;
};

// The form the host's log lines show: `Io(IoError {...})`, `Json("<text>")`, `MsgTooBig`.
std::string debug_string(const MessageCodecError& e);
std::ostream& operator<<(std::ostream& os, const MessageCodecError& e);

// A body that is JSON but not the expected envelope.
struct Unrecognized {
  std::optional<std::uint64_t> callback_id;
  friend bool operator==(const Unrecognized&, const Unrecognized&) = default;
};

template <class Envelope>
struct DecodedMessage {
  std::variant<Envelope, Unrecognized> message;
  SharedBytes raw;  // the body exactly as received
};

// The `callbackId` of a JSON text, searched as in the text's tree with
// repeated keys merged (each key at its first position with its last value):
// an object's own `callbackId` when it holds an integer 0..2^53-1, else the
// result of its nested objects, the last one first, among those before its
// `callbackId` (a `callbackId` of any other value ends the search of its
// object). Arrays are not searched; a text that is not an object has none.
// Read straight from the text, without a tree.
std::optional<std::uint64_t> find_callback_id(std::string_view body);

// Parses `body` into a buffered value (128 levels, only whitespace after it).
json::Result<json::Value> parse_body(std::string_view body);
// Checks `body` as parse_body() would read it, with the same errors, without a tree.
json::Status check_body(std::string_view body);
// check_body() and, on a body that passes, find_callback_id(), in one pass.
json::Result<std::optional<std::uint64_t>> check_body_for_callback_id(std::string_view body);

// Decodes one body. `read(body)` (json::Result<Envelope>) reads the envelope
// straight from the text and checks the text as it goes, so that it succeeds
// only on a body that check_body() accepts (a json::Reader with Utf8::kCheck
// and check_skipped(), taken to finish()): a body that reads is read once.
// Its error only makes the message Unrecognized; such a body is then checked,
// which gives the Json error of a body that is not JSON, or else the
// Unrecognized message's callbackId from the same pass. No tree of the whole
// body is built, so that a large frame costs little more than its own bytes.
template <class Envelope, class Read>
Result<DecodedMessage<Envelope>, MessageCodecError> decode_body(SharedBytes body, Read&& read) {
  auto envelope = [&] {
    // A reading error is dropped, so it need not quote a value of the body whole.
    json::BoundedQuotes bounded;
    // Texts kept as they came stay in the body, shared, rather than copied.
    json::BorrowedText borrow(body.owner(), body.view());
    return read(body.view());
  }();
  if (envelope) return DecodedMessage<Envelope>{std::move(*envelope), std::move(body)};
  auto id = check_body_for_callback_id(body.view());
  if (!id) return Err(MessageCodecError::json(std::move(id).error()));
  return DecodedMessage<Envelope>{Unrecognized{*id}, std::move(body)};
}

// A codec for FramedTransport: frames capped at `kMaxIncomingBody` coming in and
// at `kMaxOutgoingBody` going out.
template <class Envelope, auto ReadEnvelope>
class MessageCodec {
 public:
  using Item = DecodedMessage<Envelope>;
  using Error = MessageCodecError;

  explicit MessageCodec(std::size_t max_incoming = kMaxIncomingBody) : frames_(max_incoming) {}

  Result<std::optional<Item>, Error> decode(ReadBuffer& buffer) {
    auto body = frames_.decode(buffer);
    if (!body) return Err(MessageCodecError::io(std::move(body).error()));
    if (!*body) return std::optional<Item>();
    auto msg = decode_body<Envelope>(std::move(**body), ReadEnvelope);
    if (!msg) return Err(std::move(msg).error());
    return std::optional<Item>(std::move(*msg));
  }

  // Appends one frame; a body over 1,048,576 bytes is MsgTooBig and nothing is appended.
  Status<Error> encode(std::string_view body, std::vector<unsigned char>& out) const {
    if (body.size() > kMaxOutgoingBody) return Err(MessageCodecError::msg_too_big());
    auto st = append_frame(out, body);
    if (!st) return Err(MessageCodecError::io(std::move(st).error()));
    return {};
  }
  // Fills in the header of a frame built in place (frame_with_room), as encode() checks it.
  Status<Error> seal(std::string& frame) const {
    if (frame.size() - kFrameHeaderSize > kMaxOutgoingBody)
      return Err(MessageCodecError::msg_too_big());
    auto st = seal_frame(frame);
    if (!st) return Err(MessageCodecError::io(std::move(st).error()));
    return {};
  }

  static Error from_io(IoError e) { return MessageCodecError::io(std::move(e)); }
  std::size_t buffer_limit() const { return buffer_limit_for(frames_.max_body()); }
  const FrameDecoder& frames() const { return frames_; }

 private:
  FrameDecoder frames_;
};

}  // namespace qv::ipc
