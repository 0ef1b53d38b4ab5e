#include "qv/nm/decode.h"

#include "qv/nm/json.h"
#include "qv/nm/page.h"

namespace qv::nm {

namespace {
// The one pass over the body: the reading checks the text as it goes (what
// it skips too), so that it reads only a body that check_body() accepts; the
// choices are read from the text rather than through a tree of each.
template <class Envelope>
json::Result<Envelope> read_envelope(std::string_view body) {
  // The page records of one message share a few blocks.
  PackedBytes::Shared shared;
  json::Reader r(body);
  r.check_skipped();
  r.stream_choices();
  Envelope out{};
  QV_TRY(json::Codec<Envelope>::read(r, out));
  QV_TRY(r.finish());
  return out;
}
}  // namespace

json::Result<NmhRequest> read_request_envelope(std::string_view body) {
  return read_envelope<NmhRequest>(body);
}
json::Result<NmhResponse> read_response_envelope(std::string_view body) {
  return read_envelope<NmhResponse>(body);
}

namespace {
template <class Envelope, class Read>
Result<std::optional<ipc::DecodedMessage<Envelope>>, ipc::MessageCodecError> decode_one(
    ipc::FrameDecoder& state, ipc::ReadBuffer& buffer, Read&& read) {
  using Item = ipc::DecodedMessage<Envelope>;
  auto body = state.decode(buffer);
  if (!body) return Err(ipc::MessageCodecError::io(std::move(body).error()));
  if (!*body) return std::optional<Item>();
  auto msg = ipc::decode_body<Envelope>(std::move(**body), read);
  if (!msg) return Err(std::move(msg).error());
  return std::optional<Item>(std::move(*msg));
}
}  // namespace

Result<std::optional<BrowserMessage>, ipc::MessageCodecError> decode_browser_message(
    ipc::FrameDecoder& state, ipc::ReadBuffer& buffer) {
  return decode_one<NmhRequest>(state, buffer, read_request_envelope);
}

Result<std::optional<AppMessage>, ipc::MessageCodecError> decode_app_message(
    ipc::FrameDecoder& state, ipc::ReadBuffer& buffer) {
  return decode_one<NmhResponse>(state, buffer, read_response_envelope);
}

}  // namespace qv::nm
