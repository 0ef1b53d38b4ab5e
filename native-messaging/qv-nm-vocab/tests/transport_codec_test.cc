#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qv/ipc/framed_transport.h"
#include "qv/nm/decode.h"
#include "qv/nm/write.h"
#include "qv/testing/matchers.h"

namespace qv::nm {
namespace {

using ::qv::testing::IsOk;
using Socket = asio::ip::tcp::socket;

// A connected pair over loopback TCP, which every system's sockets serve
// (local-socket pairs are not to be had everywhere).
void connect_pair(asio::io_context& io, Socket& a, Socket& b) {
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
  a.connect(acceptor.local_endpoint());
  acceptor.accept(b);
}

std::string frame(std::string_view body) {
  std::vector<unsigned char> out;
  EXPECT_THAT(ipc::append_frame(out, body), IsOk());
  return std::string(out.begin(), out.end());
}

// Everything the reader yields until the second end of stream, as text.
template <class Codec, class Describe>
std::vector<std::string> read_all(std::string stream, Describe describe) {
  asio::io_context io;
  Socket a(io), b(io);
  connect_pair(io, a, b);
  ipc::FramedTransport<Socket, Codec> reader(std::move(b), Codec());
  asio::write(a, asio::buffer(stream));
  a.shutdown(asio::socket_base::shutdown_send);

  std::vector<std::string> got;
  int ends = 0;
  std::function<void(typename decltype(reader)::NextResult)> on_next = [&](auto r) {
    if (!r) {
      got.push_back("error " + ipc::debug_string(r.error()));
    } else if (!*r) {
      got.push_back("end");
      if (++ends == 2) return;
    } else {
      got.push_back(describe(**r));
    }
    reader.async_next(on_next);
  };
  reader.async_next(on_next);
  io.run();
  return got;
}

TEST(BrowserTransport, RequestsUnknownsAndErrorsInOrder) {
  std::string stream = frame(R"({"callbackId":1,"invocation":{"type":"NmLockState"}})") +
                       frame(R"({"callbackId":7,"invocation":{"type":"Nope"}})") + frame("{") +
                       frame(R"({"callbackId":2,"invocation":["NmShowUnlock",null]})");
  auto got = read_all<BrowserCodec>(stream, [](const BrowserMessage& m) -> std::string {
    if (const auto* req = std::get_if<NmhRequest>(&m.message))
      return "request " + std::to_string(req->callback_id) + " " + write_nmh_request(*req);
    const auto& u = std::get<ipc::Unrecognized>(m.message);
    return "unknown " + std::to_string(u.callback_id.value_or(0));
  });
  EXPECT_EQ(
      got,
      (std::vector<std::string>{
          R"(request 1 {"callbackId":1,"customBrowserUsed":null,"invocation":{"type":"NmLockState"},"cliCommandMetadata":null})",
          "unknown 7",
          R"(error Json("EOF while parsing an object at line 1 column 1"))",
          "end",  // once, after the error; reading then goes on
          R"(request 2 {"callbackId":2,"customBrowserUsed":null,"invocation":{"type":"NmShowUnlock"},"cliCommandMetadata":null})",
          "end",
      }));
}

TEST(AppTransport, AnswersAndNotifications) {
  std::string stream =
      frame(
          R"({"type":"Success","content":{"callbackId":5,"response":{"type":"NmLockState","content":{"lockState":"Unlocked"}}}})") +
      frame(
          R"({"type":"NotificationModern","content":{"content":{"type":"AppQuit"},"browser_state":{"type":"Unknown"},"timestamp":"2024-05-01T12:00:00+02:00"}})") +
      frame(R"({"type":"Success","content":{"callbackId":6,"response":{"type":"NmLockState"}}})") +
      std::string("\x09\x00\x00", 3);
  auto got = read_all<AppCodec>(stream, [](const AppMessage& m) -> std::string {
    if (const auto* resp = std::get_if<NmhResponse>(&m.message)) return *write_nmh_response(*resp);
    return "unknown " +
           std::to_string(std::get<ipc::Unrecognized>(m.message).callback_id.value_or(0));
  });
  EXPECT_EQ(
      got,
      (std::vector<std::string>{
          R"({"type":"Success","content":{"callbackId":5,"response":{"type":"NmLockState","content":{"lockState":"Unlocked"}},"browser_state":{"type":"Known"}}})",
          R"({"type":"NotificationModern","content":{"content":{"type":"AppQuit"},"browser_state":{"type":"Unknown"},"timestamp":"2024-05-01T12:00:00+02:00"}})",
          "unknown 6",  // content missing: not a readable answer, still answerable
          R"(error Io(Custom { kind: UnexpectedEof, error: "bytes remaining on stream" }))",
          "end",
          "end",
      }));
}

// A relayed payload is read as a view of the frame's body, which it keeps:
// the request and the answer outlive their message and the buffer they came
// in, and write what a copy writes, for a body copied out of the buffer and
// for one that takes the buffer's storage.
TEST(Transports, RelayedTextsOutliveTheirFrame) {
  for (const std::size_t size : {std::size_t{16}, std::size_t{65536}}) {
    SCOPED_TRACE(size);
    const std::string payload = std::string("p\\n\\\"") + std::string(size, 'x');
    const std::string request =
        R"({"callbackId":3,"invocation":{"type":"NmSendOrrinexCredentialBundle","content":{"accountUuid":"acc","psk":")" +
        payload + R"(","localKeypair":"k","remotePubKey":"p"}}})";
    const std::string answer =
        R"({"type":"Success","content":{"callbackId":3,"response":{"type":"NmSendOrrinexCredentialBundle","content":{"type":"AccountNotFound","content":")" +
        payload + R"("}}}})";
    const auto within = [](std::string_view part, const ipc::SharedBytes& body) {
      return part.data() >= body.data() && part.data() + part.size() <= body.data() + body.size();
    };

    ipc::FrameDecoder state(ipc::kMaxIncomingBody);
    ipc::ReadBuffer buffer(ipc::buffer_limit_for(ipc::kMaxIncomingBody));
    buffer.append(frame(request));
    std::optional<NmhRequest> req;
    {
      auto msg = decode_browser_message(state, buffer);
      ASSERT_TRUE(msg.has_value() && *msg);
      auto& got = std::get<NmhRequest>((*msg)->message);
      const auto& bundle = std::get<NmSendOrrinexCredentialBundleRequest>(got.invocation);
      EXPECT_TRUE(within(bundle.psk.escaped(), (*msg)->raw));
      req = std::move(got);
    }
    std::optional<NmhResponse> resp;
    buffer.append(frame(answer));
    {
      auto msg = decode_app_message(state, buffer);
      ASSERT_TRUE(msg.has_value() && *msg);
      resp = std::move(std::get<NmhResponse>((*msg)->message));
    }
    // The buffer reused for other bytes.
    buffer.append(std::string(2 * size, 'y'));

    auto copied_req = read_request_envelope(request);
    auto copied_resp = read_response_envelope(answer);
    ASSERT_TRUE(copied_req.has_value() && copied_resp.has_value());
    EXPECT_EQ(write_nmh_request(*req), write_nmh_request(*copied_req));
    EXPECT_NE(write_nmh_request(*req).find(payload), std::string::npos);
    EXPECT_EQ(*write_nmh_response(*resp), *write_nmh_response(*copied_resp));
    EXPECT_NE(write_nmh_response(*resp)->find(payload), std::string::npos);
  }
}

}  // namespace
}  // namespace qv::nm
