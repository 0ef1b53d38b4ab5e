// Frame streams of arbitrary bytes through both decoders of the host, and the
// input as a base32 identifier.
//
// At the host's real cap (64 MiB per incoming frame), with the stream cut into
// reads whose sizes the input chooses, one per read. For any input: no crash;
// the read buffer holds no more than what arrived for the current frame plus
// one read, never beyond its limit (a frame announcing more than has come is
// not allocated ahead: run with -malloc_limit_mb to see); and every frame that
// decodes to an envelope re-encodes to a frame that decodes to the same
// envelope (an unknown message re-encodes to its raw body and keeps its
// callback id). A decoded request's invocation is read again from the
// request's own tree, in place and consumed: both give the decoded value, and
// its written form reads back to it.
//
// Besides its corpus, the replay runs one stream of built-in seeds (checking
// that each still decodes to its envelope) and mutations of it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "qv/ipc/frame.h"
#include "qv/json/reader.h"
#include "qv/nm/json.h"
#include "qv/nm/decode.h"
#include "qv/nm/host_encoding.h"
#include "qv/nm/write.h"
#include "../tests/tree_decode.h"

namespace {

constexpr std::size_t kCap = qv::ipc::kMaxIncomingBody;
int g_envelopes = 0;  // envelopes that went through a round trip

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "frame_stream_fuzz: %s\n", what);
  std::abort();
}

std::string frame(std::string_view body) {
  std::vector<unsigned char> out;
  if (!qv::ipc::append_frame(out, body, kCap)) fail("re-encoded body over the cap");
  return std::string(out.begin(), out.end());
}

template <class Envelope, class Decode>
std::optional<qv::ipc::DecodedMessage<Envelope>> decode_one(std::string_view bytes, Decode decode) {
  qv::ipc::FrameDecoder state(kCap);
  qv::ipc::ReadBuffer buf(qv::ipc::buffer_limit_for(kCap));
  buf.append(bytes);
  auto r = decode(state, buf);
  if (!r || !*r) return std::nullopt;
  return std::move(**r);
}

void check_invocation(const qv::ipc::DecodedMessage<qv::nm::NmhRequest>& msg) {
  const auto* request = std::get_if<qv::nm::NmhRequest>(&msg.message);
  if (!request) return;
  qv::json::Reader reader(msg.raw.view());
  auto tree = reader.read_document();
  if (!tree) fail("decoded request does not parse");
  const qv::json::Value* found = nullptr;
  if (tree->is_object()) {
    for (const auto& m : tree->members())
      if (m.key() == "invocation") found = &m.value;
  } else if (tree->is_array() && tree->size() > 3) {
    found = &tree->elements()[3];
  }
  if (!found) fail("decoded request has no invocation");
  auto in_place = qv::json::from_value<qv::nm::NmInvocation>(*found);
  auto consumed = qv::json::from_value<qv::nm::NmInvocation>(qv::json::Value(*found));
  if (!in_place || !consumed) fail("invocation of a decoded request does not read again");
  if (!(*in_place == request->invocation) || !(*consumed == request->invocation))
    fail("invocation reads differ");
  auto back = qv::json::from_json<qv::nm::NmInvocation>(qv::json::to_json(*in_place));
  if (!back || !(*back == request->invocation)) fail("written invocation reads back otherwise");
}

// The decoders read the text without a tree; reading through the whole tree
// must come to the same message.
template <class Envelope>
void check_against_tree(const qv::ipc::DecodedMessage<Envelope>& msg) {
  auto oracle = qv::nm::testing::tree_decode<Envelope>(msg.raw.view());
  if (oracle.error) fail("a body that decodes does not parse into a tree");
  if (const auto* env = std::get_if<Envelope>(&msg.message)) {
    if (!oracle.envelope || !(*oracle.envelope == *env)) fail("text and tree envelopes differ");
    return;
  }
  if (oracle.envelope) fail("the tree reads an envelope the text does not");
  if (std::get<qv::ipc::Unrecognized>(msg.message).callback_id != oracle.callback_id)
    fail("text and tree callback ids differ");
  // The envelope read from the text fails with the tree's message.
  qv::json::Result<Envelope> direct = [&] {
    if constexpr (std::is_same_v<Envelope, qv::nm::NmhRequest>) {
      return qv::nm::read_request_envelope(msg.raw.view());
    } else {
      return qv::nm::read_response_envelope(msg.raw.view());
    }
  }();
  if (direct) fail("the text reads an envelope the decoder did not");
  qv::json::Reader reader(msg.raw.view());
  auto tree = reader.read_document();
  if (!tree) fail("a body that decodes does not parse into a tree");
  auto from_tree = qv::json::from_value<Envelope>(*tree);
  if (from_tree) fail("the tree reads an envelope the text does not");
  if (direct.error().message() != from_tree.error().message()) {
    fail("text and tree fail differently");
  }
}

template <class Envelope>
void check_envelope(const qv::ipc::DecodedMessage<Envelope>& msg) {
  check_against_tree(msg);
  if constexpr (std::is_same_v<Envelope, qv::nm::NmhRequest>) check_invocation(msg);
}

template <class Envelope, class Decode, class Write>
void check_round_trip(const qv::ipc::DecodedMessage<Envelope>& msg, Decode decode, Write write) {
  std::string body;
  if (const auto* env = std::get_if<Envelope>(&msg.message)) {
    auto written = write(*env);
    if (!written) return;  // only a timestamp year above 9999, which no reader yields
    body = std::move(*written);
  } else {
    body = std::string(msg.raw.view());
  }
  if (body.size() > kCap) return;
  if (std::holds_alternative<Envelope>(msg.message)) ++g_envelopes;
  auto again = decode_one<Envelope>(frame(body), decode);
  if (!again) fail("re-encoded frame does not decode");
  if (again->message.index() != msg.message.index())
    fail("re-encoded frame decodes to another kind");
  if (const auto* env = std::get_if<Envelope>(&msg.message)) {
    if (!(std::get<Envelope>(again->message) == *env)) fail("envelope changed in a round trip");
  } else if (!(std::get<qv::ipc::Unrecognized>(again->message) ==
               std::get<qv::ipc::Unrecognized>(msg.message))) {
    fail("callback id changed in a round trip");
  }
}

// Feeds `data` in reads whose sizes come from its first bytes: the first says
// how many size bytes follow (0 to 7), read i takes 1 + 37 * size[i] bytes.
template <class Envelope, class Decode, class Write>
void run_stream(const std::uint8_t* data, std::size_t size, Decode decode, Write write) {
  if (size == 0) return;
  const std::size_t nsizes = std::min<std::size_t>(data[0] % 8, size - 1);
  const std::uint8_t* sizes = data + 1;
  std::string_view stream(reinterpret_cast<const char*>(data) + 1 + nsizes, size - 1 - nsizes);
  qv::ipc::FrameDecoder state(kCap);
  qv::ipc::ReadBuffer buf(qv::ipc::buffer_limit_for(kCap));
  std::size_t since_frame = 0;  // bytes arrived since the last decoded frame
  std::size_t max_held = 0;
  for (std::size_t at = 0, i = 0; at < stream.size(); ++i) {
    const std::size_t chunk = nsizes == 0 ? 61 : 1 + 37 * std::size_t{sizes[i % nsizes]};
    const auto piece = stream.substr(at, chunk);
    at += piece.size();
    buf.append(piece);
    since_frame += piece.size();
    if (buf.capacity() > qv::ipc::buffer_limit_for(kCap)) fail("read buffer above its limit");
    if (buf.size() > since_frame) fail("read buffer holds bytes of frames already decoded");
    max_held = std::max(max_held, buf.size());
    if (buf.capacity() > std::max(qv::ipc::kInitialBufferSize, 2 * max_held))
      fail("read buffer grew ahead of what arrived");
    for (;;) {
      auto r = decode(state, buf);
      if (r && !*r) break;
      since_frame = buf.size();
      if (r) {
        check_envelope<Envelope>(**r);
        check_round_trip<Envelope>(**r, decode, write);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input as one identifier text: an accepted one is its own canonical form.
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (auto uuid = qv::nm::parse_base32_uuid(text)) {
    auto again = qv::nm::parse_base32_uuid(*uuid);
    if (!again || *again != *uuid) fail("a base32 id is not its own canonical form");
  }
  run_stream<qv::nm::NmhRequest>(data, size, qv::nm::decode_browser_message,
                                 [](const qv::nm::NmhRequest& r) {
                                   return std::optional<std::string>(qv::nm::write_nmh_request(r));
                                 });
  run_stream<qv::nm::NmhResponse>(
      data, size, qv::nm::decode_app_message, [](const qv::nm::NmhResponse& r) {
        auto w = qv::nm::write_nmh_response(r);
        return w ? std::optional<std::string>(std::move(*w)) : std::nullopt;
      });
  return 0;
}

namespace {

const char* const kSeeds[] = {
    R"({"callbackId":1,"invocation":{"type":"Lock"}})",
    R"({"callbackId":2,"clientInfo":{"pid":3,"session":{"type":"Cli","content":{"type":"Tty","content":{"session_id":1,"session_start_time":2}}}},"customBrowserUsed":{"id":"AAE","signing_info":"_-8"},"invocation":{"type":"NmCollectedPageDetails","content":{"collectedPageDetails":{"frames":[{"fields":[{"qvid":1,"type":"text","tabIndex":-4,"dataAttributes":{"a":"b"},"selectOptions":["x"],"autofilledBy":"us"}],"forms":[{"qvid":2,"htmlAction":"/a"}],"origin":{"type":"url","content":{"origin":"o","pathName":"/"}},"uuid":"f"}],"title":"t"}}},"cliCommandMetadata":["1","c",null]})",
    R"({"callbackId":5,"invocation":{"content":{"content":{"data":{"componentType":{"button":{}},"componentName":"done","account":"a"},"type":"Click"},"type":"telemetryEvent"},"type":"NmNativeAutofill"}})",
    R"([9,null,null,["NmShowDesktopSettingsPage",{"category":"labs"}]])",
    R"({"type":"Success","content":{"callbackId":7,"response":{"type":"NmRequestAccounts","content":{"accounts":[{"type":"Locked","content":{"accountUuid":"a","signInAddress":"s","email":"e"}}],"authorizable":true}},"browser_state":{"type":"Untrusted","content":{"id":"AQID"}}}})",
    R"({"content":{"callbackId":8,"response":{"content":{"timeout":{}},"type":"NmAuthenticationResponse"}},"type":"Success"})",
    R"({"type":"NotificationModern","content":{"content":{"type":"AutofillChangeEvent","content":{"type":"Delta","content":{"upserted":[["a","v","i"]],"deleted":[]}}},"browser_state":["Known",null],"timestamp":"2016-12-31T23:59:60Z"}})",
    R"({"type":"Failure","content":{"callbackId":9,"response":["UnableToProcessRequest","no \u00e9"]}})",
    R"({"type":"Success","content":{"callbackId":10,"response":{"type":"NmNativeAutofill","content":{"content":{"type":"items","content":{"collections":[["c","account","t",{"id":"i","sources":[["CompositeIcon",{"components":[{"id":"j","sources":[{"content":{"value":"Q","color":"#fff"},"type":"MonogramIcon"}],"badge":"lock"}]}]]}]],"sections":[[1,"n",null,[]]],"resolvedCollection":"c"}},"type":"itemList"}},"browser_state":{"type":"Known"}}})",
    R"({"callbackId":11,"invocation":{"type":"NmNativeAutofill","content":{"type":"passkeyAuthenticate","content":{"serializedId":["a","v","i"],"relyingPartyIdentifier":"rp","clientDataHash":[1],"userVerification":"preferred","extensionInput":{"prf":{"inputValues":[[1],null],"perCredentialInputValues":{"b":{"first":[2]},"a":[[3],[4]],"b":{"first":[5]}}}},"didUnlock":false}}}})",
    R"({"type":"Success","content":{"callbackId":12,"response":{"type":"NmRequestDelegatedSession","content":{"content":["mfrggzdfmztwq2lknnwg23tpoa",{"kty":"oct","kid":"mp","k":"AQID=","key_ops":["sign"]},"n"],"type":"Success"}}}})",
    R"({"type":"Success","content":{"callbackId":13,"response":["NmNativeAutofill",["passkeySave",{"type":"item","content":[[1],[2],null,[],{"prf":[true,[9],null]}]}]]}})",
    R"({"a":{"callbackId":3},"b":[{"callbackId":4}]})",
};

}  // namespace

// The seeds as one stream, whole reads (no cut sizes: reads of 61 bytes).
// Five seeds are requests and seven are answers: each decodes on its stream.
extern "C" void QvFuzzGeneratedInputs(void (*add)(const std::uint8_t*, std::size_t)) {
  std::string stream(1, '\x00');
  for (const char* s : kSeeds) stream += frame(s);
  g_envelopes = 0;
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size());
  if (g_envelopes != 12) fail("a seed no longer decodes to its envelope");
  add(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size());
}
