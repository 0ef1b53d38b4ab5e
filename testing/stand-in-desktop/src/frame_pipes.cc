#include "frame_pipes.h"

#include <asio/read.hpp>
#include <asio/write.hpp>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <future>
#include <optional>

#include "record.h"

namespace qv::stand_in {
namespace {

using Socket = qv::platform::PipeStream;
using nlohmann::json;

// The application's own cap on a frame from the host.
constexpr std::size_t kMaxFrame = 0x100000;

std::optional<Bytes> read_frame(Socket& socket) {
  std::uint8_t head[4];
  asio::error_code ec;
  asio::read(socket, asio::buffer(head, 4), ec);
  if (ec) return std::nullopt;
  const std::size_t length =
      head[0] | head[1] << 8 | head[2] << 16 | static_cast<std::size_t>(head[3]) << 24;
  if (length > kMaxFrame) return std::nullopt;
  Bytes body(length);
  asio::read(socket, asio::buffer(body), ec);
  if (ec) return std::nullopt;
  return body;
}

bool write_frame(Socket& socket, const Bytes& body) {
  Bytes out = {static_cast<std::uint8_t>(body.size()), static_cast<std::uint8_t>(body.size() >> 8),
               static_cast<std::uint8_t>(body.size() >> 16),
               static_cast<std::uint8_t>(body.size() >> 24)};
  out.insert(out.end(), body.begin(), body.end());
  asio::error_code ec;
  asio::write(socket, asio::buffer(out), ec);
  return !ec;
}

void substitute(json& j, const json& request) {
  constexpr std::string_view kAt = "$request:";
  if (j.is_string() && j.get<std::string>() == "$callbackId") {
    j = request.is_object() ? request.value("callbackId", json()) : json();
  } else if (j.is_string() && j.get_ref<const std::string&>().starts_with(kAt)) {
    // "$request:/a/b": the request's value there; null where it has none.
    const std::string pointer = j.get<std::string>().substr(kAt.size());
    json found;
    try {
      found = request.at(json::json_pointer(pointer));
    } catch (const json::exception&) {
    }
    j = std::move(found);
  } else if (j.is_structured()) {
    for (auto& item : j) substitute(item, request);
  }
}

Bytes render(const FrameSpec& frame, const json& request) {
  if (!frame.json_template) return frame.raw;
  json j = json::parse(*frame.json_template);
  substitute(j, request);
  const std::string text = j.dump();
  return Bytes(text.begin(), text.end());
}

// Keeps the connection open without touching it until the host closes it.
void stay_silent(Socket& socket) {
  std::uint8_t sink[4096];
  asio::error_code ec;
  // Whatever the host still sends is taken and ignored; its close ends us.
  while (!ec) (void)socket.read_some(asio::buffer(sink), ec);
}

}  // namespace

void serve_host_connection(Socket socket, const PipeScript& script, const std::string& label,
                           bool verbose) {
  for (const auto& frame : script.on_connect)
    if (!write_frame(socket, render(frame, nullptr))) return;
  while (auto request = read_frame(socket)) {
    record_request(*request);
    if (verbose)
      std::fprintf(stderr, "stand-in %s: request %.*s\n", label.c_str(),
                   static_cast<int>(request->size()),
                   reinterpret_cast<const char*>(request->data()));
    json parsed = json::parse(request->begin(), request->end(), nullptr, false);
    std::string invocation;
    if (parsed.is_object()) {
      if (parsed.contains("invocation") && parsed["invocation"].is_object())
        invocation = parsed["invocation"].value("type", std::string());
    }
    const HostRule* rule = nullptr;
    for (const auto& r : script.host_rules)
      if (!r.invocation || *r.invocation == invocation) {
        rule = &r;
        break;
      }
    if (rule == nullptr) continue;
    for (const auto& frame : rule->reply)
      if (!write_frame(socket, render(frame, parsed))) return;
    switch (rule->then) {
      case HostRule::Then::kContinue:
        break;
      case HostRule::Then::kClose:
        return;
      case HostRule::Then::kCloseMidFrame: {
        const std::uint8_t half[] = {100, 0, 0, 0, '{', '"', 't', 'y'};
        asio::error_code ec;
        asio::write(socket, asio::buffer(half), ec);
        return;
      }
      case HostRule::Then::kSilence:
        stay_silent(socket);
        return;
      case HostRule::Then::kStopReading:
        // Held open, unread, until the process ends with its input.
        std::promise<void>().get_future().wait();
        return;
    }
  }
}

void serve_partner_connection(Socket socket, const PipeScript& script, const std::string& label,
                              bool verbose) {
  auto request = read_frame(socket);
  if (!request) return;
  record_request(*request);
  if (verbose)
    std::fprintf(stderr, "stand-in %s: request %.*s\n", label.c_str(),
                 static_cast<int>(request->size()), reinterpret_cast<const char*>(request->data()));
  switch (script.partner.then) {
    case PartnerScript::Then::kReply:
      (void)write_frame(socket, render(script.partner.reply, nullptr));
      break;
    case PartnerScript::Then::kClose:
      return;
    case PartnerScript::Then::kSilence:
      stay_silent(socket);
      return;
  }
  // Stay until the host has read the reply and closed its end.
  stay_silent(socket);
}

}  // namespace qv::stand_in
