/*
 * Turns answers and notifications into length-delimited frames and writes them to the browser one
 * whole frame at a time. A response is first serialized into a frame buffer, and the BrowserWriter
 * then sends and flushes it under a mutex that it borrows. Exit takes the standard output mutex
 * too, so a frame under way normally gets out before the process ends. send_to_browser and the
 * functions built on it log a failed write instead of returning it.
 */
#include "qv/browser_support/answers.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "qv/browser_support/errors.h"
#include "qv/log/log.h"
#include "qv/log/logger.h"
#include "qv/nm/write.h"

namespace qv::browser_support {

std::timed_mutex& standard_output_lock() {
  static std::timed_mutex lock;
  return lock;
}

// Only a pointer to the lock is kept, so the lock must outlive the writer. Writers on the same
// stream must be given the same lock, or their frames could interleave.
BrowserWriter::BrowserWriter(std::unique_ptr<ByteStream> out, std::timed_mutex& lock)
    : transport_(BlockingStream(std::move(out)), ipc::LengthDelimitedCodec()), lock_(&lock) {}

BrowserWriter BrowserWriter::for_stdout() {
  return BrowserWriter(standard_output(), standard_output_lock());
}

Status<ipc::MessageCodecError> BrowserWriter::write_frame(std::string_view payload) {
  std::lock_guard guard(*lock_);
  if (auto st = transport_.send(payload); !st)
    return Err(ipc::MessageCodecError::io(std::move(st).error()));
  // Flushed under the same lock, so this frame has left the transport before another writer starts
  // its own.
  if (auto st = transport_.flush(); !st)
    return Err(ipc::MessageCodecError::io(std::move(st).error()));
  return {};
}

Status<ipc::MessageCodecError> BrowserWriter::write_built_frame(std::string frame) {
  std::lock_guard guard(*lock_);
  if (auto st = transport_.send_frame(std::move(frame)); !st)
    return Err(ipc::MessageCodecError::io(std::move(st).error()));
  if (auto st = transport_.flush(); !st)
    return Err(ipc::MessageCodecError::io(std::move(st).error()));
  return {};
}

nm::NmBrowserState known_browser_state() { return nm::NmBrowserStateKnown(); }
nm::NmBrowserState unknown_browser_state() { return nm::NmBrowserStateUnknown(); }
nm::NmBrowserState untrusted_browser_state(std::string id_bytes) {
  return nm::NmBrowserStateUntrusted{std::move(id_bytes)};
}
nm::NmNotification app_quit_notification() { return nm::NmAppQuit(); }

nm::Timestamp timestamp_of(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  // The platform's precise clock counts in 100-nanosecond units.
  const auto ticks = floor<duration<std::int64_t, std::ratio<1, 10'000'000>>>(t.time_since_epoch());
  // floor rounds towards the past, so in_day is never negative, even before 1970: one tick before
  // the epoch gives day -1 and 23:59:59.999999900 on 1969-12-31.
  const auto days_since = floor<days>(ticks);
  const year_month_day ymd{sys_days(days_since)};
  const auto in_day = ticks - days_since;
  const hh_mm_ss<duration<std::int64_t, std::ratio<1, 10'000'000>>> hms(in_day);
  nm::Timestamp ts;
  ts.year = static_cast<std::uint16_t>(static_cast<int>(ymd.year()));
  ts.month = static_cast<std::uint8_t>(static_cast<unsigned>(ymd.month()));
  ts.day = static_cast<std::uint8_t>(static_cast<unsigned>(ymd.day()));
  ts.hour = static_cast<std::uint8_t>(hms.hours().count());
  ts.minute = static_cast<std::uint8_t>(hms.minutes().count());
  ts.second = static_cast<std::uint8_t>(hms.seconds().count());
  // Subseconds are counted in 100 ns ticks: 1234567 becomes 123456700 ns. The largest value,
  // 999999900, fits 32 bits.
  ts.nanosecond = static_cast<std::uint32_t>(hms.subseconds().count() * 100);
  ts.offset_minutes = 0;
  return ts;
}

nm::Timestamp timestamp_now() { return timestamp_of(std::chrono::system_clock::now()); }

namespace {

// The answer's text appended to `out`; nothing is appended when it cannot be written.
json::Status append_answer(std::string& out, const nm::NmhResponse& response) {
  if (const auto* modern = std::get_if<nm::NmhNotificationModern>(&response);
      modern && modern->timestamp) {
    // Checked before anything is appended, so a refusal leaves the buffer as it was. Offsets from
    // -1439 to 1439 minutes pass; 1440 is refused.
    const int offset = modern->timestamp->offset_minutes;
    if (offset >= 24 * 60 || offset <= -24 * 60)
      return Err(json::Error::data("timestamp offset of 24 hours or more"));
  }
  return nm::append_nmh_response(out, response);
}

}  // namespace

json::Result<std::string> serialize_nmh_response(const nm::NmhResponse& response,
                                                 std::size_t reserve) {
  std::string out;
  out.reserve(reserve);
  QV_TRY(append_answer(out, response));
  return out;
}

Status<ipc::MessageCodecError> write_nmh_response(BrowserWriter& writer,
                                                  const nm::NmhResponse& response,
                                                  std::size_t reserve) {
  // Written in the frame it leaves in, not copied into it.
  std::string frame = ipc::frame_with_room(reserve);
  // A response that cannot be serialized returns here, before the writer is touched, so no part of
  // it reaches the browser.
  if (auto st = append_answer(frame, response); !st)
    return Err(ipc::MessageCodecError::json(std::move(st).error()));
  return writer.write_built_frame(std::move(frame));
}

void send_to_browser(BrowserWriter& writer, const nm::NmhResponse& response, std::size_t reserve) {
  if (auto st = write_nmh_response(writer, response, reserve); !st)
    QV_LOG_ERROR("Failed to send message to k7x: {}", codec_error_text(st.error()));
}

void respond_with_context(CallbackContext context, BrowserWriter& writer,
                          const nm::NmhResponse& response, std::size_t reserve) {
  send_to_browser(writer, response, reserve);
  // The context is held until the write attempt has ended, and is let go even when that attempt
  // failed.
  context = CallbackContext();
}

nm::NmhResponse new_timestamped(nm::NmNotification notification, nm::NmBrowserState state) {
  // The time is that of building the notification; a wait for the output lock comes after it.
  return nm::NmhNotificationModern{std::move(notification), std::move(state), timestamp_now()};
}

void send_nmh_response_to_browser(nm::NmBrowserState state, nm::NmNotification notification,
                                  BrowserWriter& writer) {
  send_to_browser(writer, new_timestamped(std::move(notification), std::move(state)));
}

nm::NmhResponse browser_support_answer(std::uint64_t callback_id,
                                       nm::BrowserSupportResponse response,
                                       nm::NmBrowserState state) {
  return nm::NmhReply<nm::BrowserSupportResponse>{callback_id, response, std::move(state)};
}

// The calling thread must not already hold the output lock, since trying a timed_mutex one owns is
// undefined. Once taken, the lock is kept, so no other writer can begin a frame before the end.
void exit_process(int code) {
  // A frame being written finishes first; a writer stuck on a browser that
  // reads nothing does not hold the exit for long.
  (void)standard_output_lock().try_lock_for(std::chrono::seconds(2));
  log::flush();
  std::fflush(nullptr);
  // _Exit runs no destructors or atexit handlers, so threads still running do not meet destroyed
  // statics; the log and the C streams are therefore flushed by hand first.
  std::_Exit(code);
}

}  // namespace qv::browser_support
