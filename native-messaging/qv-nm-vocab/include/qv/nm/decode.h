// File: qv/nm/decode.h
//
// The two frame decoders of the browser-support host and their codecs:
// standard input carries `NmhRequest` envelopes, the desktop application's pipe
// `NmhResponse` envelopes. Any other JSON text is kept as an unknown message with
// its callback id.
//
//   qv::ipc::FramedTransport<asio::posix::stream_descriptor, qv::nm::BrowserCodec>
//       in(std::move(stdin_stream), {});
//   auto msg = in.next();   // Result<optional<DecodedMessage<NmhRequest>>, MessageCodecError>
//
//   // Without a transport, over an accumulated buffer:
//   qv::ipc::FrameDecoder state(qv::ipc::kMaxIncomingBody);
//   auto step = qv::nm::decode_browser_message(state, buffer);
#pragma once

#include <optional>
#include <string_view>

#include "qv/ipc/frame.h"
#include "qv/ipc/message_codec.h"
#include "qv/json/error.h"
#include "qv/json/value.h"
#include "qv/nm/request.h"
#include "qv/nm/response.h"

namespace qv::nm {

// The envelopes read straight from a frame body, checked as they are read: an
// envelope is read only from a body that check_body() accepts.
json::Result<NmhRequest> read_request_envelope(std::string_view body);
json::Result<NmhResponse> read_response_envelope(std::string_view body);

using BrowserCodec = ipc::MessageCodec<NmhRequest, &read_request_envelope>;
using AppCodec = ipc::MessageCodec<NmhResponse, &read_response_envelope>;
using BrowserMessage = ipc::DecodedMessage<NmhRequest>;
using AppMessage = ipc::DecodedMessage<NmhResponse>;

// At most one frame off the front of `buffer`: std::nullopt when more bytes are
// needed. Consumed bytes are removed from the buffer.
Result<std::optional<BrowserMessage>, ipc::MessageCodecError> decode_browser_message(
    ipc::FrameDecoder& state, ipc::ReadBuffer& buffer);
Result<std::optional<AppMessage>, ipc::MessageCodecError> decode_app_message(
    ipc::FrameDecoder& state, ipc::ReadBuffer& buffer);

}  // namespace qv::nm
