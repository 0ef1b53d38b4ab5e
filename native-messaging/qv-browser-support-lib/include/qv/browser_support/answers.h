// File: qv/browser_support/answers.h
//
// Everything the host writes to the browser: one `NmhResponse` as compact JSON
// in one length-prefixed frame (4-byte little-endian length, at most 1,048,576
// payload bytes), written and flushed before the call returns.
//
//   auto writer = qv::browser_support::BrowserWriter::for_stdout();
//   qv::browser_support::send_nmh_response_to_browser(known_state(), app_quit(), writer);
//   // {"type":"NotificationModern","content":{"content":{"type":"AppQuit"},
//   //  "browser_state":{"type":"Known"},"timestamp":"2026-12-19T08:30:00.1234567Z"}}
//
// Every writer of one process shares one lock around each whole frame, so
// frames from the relay and from the browser message task never interleave.
// Threading: a writer belongs to one thread at a time.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "qv/browser_support/stdio.h"
#include "qv/ipc/framed_transport.h"
#include "qv/ipc/length_delimited.h"
#include "qv/ipc/message_codec.h"
#include "qv/nm/request.h"
#include "qv/nm/response.h"
#include "qv/result.h"

namespace qv::browser_support {

// What the relay pairs with each browser request; connection set-up never fills it.
struct CallbackContext {
  std::optional<nm::VerifiedCustomBrowser> custom_browser;
};

// The lock every frame towards standard output is written under.
std::timed_mutex& standard_output_lock();

class BrowserWriter {
 public:
  // A writer over `out`, whose frames are written under `lock`.
  BrowserWriter(std::unique_ptr<ByteStream> out, std::timed_mutex& lock);
  // A new writer over the process's standard output.
  static BrowserWriter for_stdout();

  // Frames `payload` and writes it out: Io "frame size too big" (nothing
  // written) above 1,048,576 bytes, or the first output error.
  Status<ipc::MessageCodecError> write_frame(std::string_view payload);
  // write_frame() for a frame built in place (ipc::frame_with_room), written
  // from its own text.
  Status<ipc::MessageCodecError> write_built_frame(std::string frame);

 private:
  ipc::FramedTransport<BlockingStream, ipc::LengthDelimitedCodec> transport_;
  std::timed_mutex* lock_;
};

// Browser states and notifications the host makes.
nm::NmBrowserState known_browser_state();
nm::NmBrowserState unknown_browser_state();
nm::NmBrowserState untrusted_browser_state(std::string id_bytes);
nm::NmNotification app_quit_notification();

// The current time in UTC at the system clock's 100-nanosecond resolution.
nm::Timestamp timestamp_now();
nm::Timestamp timestamp_of(std::chrono::system_clock::time_point t);

// The compact JSON of one answer; a timestamp outside years 0..9999 or with an
// offset of 24 hours or more cannot be written. `reserve` is the room the text
// gets up front (nm::write_nmh_response): a relayed answer gives the size of
// the frame it came in.
json::Result<std::string> serialize_nmh_response(const nm::NmhResponse& response,
                                                 std::size_t reserve = 0);

// Serializes (Json on failure), frames and writes one answer.
Status<ipc::MessageCodecError> write_nmh_response(BrowserWriter& writer,
                                                  const nm::NmhResponse& response,
                                                  std::size_t reserve = 0);
// write_nmh_response; a failure is logged as "Failed to send message to k7x: ".
void send_to_browser(BrowserWriter& writer, const nm::NmhResponse& response,
                     std::size_t reserve = 0);
// send_to_browser for an answer to a request, then the request's context is released.
void respond_with_context(CallbackContext context, BrowserWriter& writer,
                          const nm::NmhResponse& response, std::size_t reserve = 0);
// NotificationModern with the notification, the state and the current time.
nm::NmhResponse new_timestamped(nm::NmNotification notification, nm::NmBrowserState state);
void send_nmh_response_to_browser(nm::NmBrowserState state, nm::NmNotification notification,
                                  BrowserWriter& writer);

// A BrowserSupport answer.
nm::NmhResponse browser_support_answer(std::uint64_t callback_id,
                                       nm::BrowserSupportResponse response,
                                       nm::NmBrowserState state);

// Ends the process with `code` once the frame being written (if any) is out and
// the log is written. Never returns.
[[noreturn]] void exit_process(int code);

}  // namespace qv::browser_support
