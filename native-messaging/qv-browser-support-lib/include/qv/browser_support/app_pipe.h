// File: qv/browser_support/app_pipe.h
//
// The verified connection to the desktop application's per-session pipe. No
// byte is exchanged before the process serving the pipe has been verified:
// same session, then the same-directory, signature and install-location
// checks. Nothing here waits for the pipe to appear.
//
//   auto conn = qv::browser_support::connect_app_pipe(qv::browser_support::kHostClientName,
//                                                     io.get_executor());
//   if (!conn) log(conn.error().text());      // "Io(Os { code: 2, kind: NotFound, ... })"
//   auto& t = (*conn)->transport();
//   QV_TRY(t.send(body));                     // one frame, then written out
//   QV_TRY(t.flush());
//   auto answer = t.next();                   // blocks: the next decoded frame
//
// Threading: one task may read while another writes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "qv/browser_support/errors.h"
#include "qv/ipc/framed_transport.h"
#include "qv/platform/pipe.h"
#include "qv/nm/decode.h"
#include "qv/result.h"

namespace qv::browser_support {

inline constexpr std::string_view kHostClientName = "Quorvane-BrowserSupport";
inline constexpr std::string_view kPartnerClientName = "Quorvane-BrowserSupport_browser-addition";

using PipeSocket = platform::PipeStream;

class AppConnection {
 public:
  using Transport = ipc::FramedTransport<PipeSocket, nm::AppCodec>;
  explicit AppConnection(PipeSocket socket);

  // The frames both ways: requests are written with send() and flush() (or
  // their async forms), answers read with next() or async_next(). The relay
  // takes the pipe itself (qv/browser_support/relay.h).
  Transport& transport() { return transport_; }

 private:
  Transport transport_;
};

// Starts verifying the desktop application's image beside the host on a
// thread of its own, so that the first check of the pipe's server takes the
// verdict reached meanwhile when the server runs that very file, unchanged
// (ipc::verify_server_image_ahead). Called once, before the threads that
// connect are started; without it every check verifies the image itself.
void start_server_image_check();

// Opens the pipe of `client_name` for this session (one attempt, no wait)
// and hands it out only once its server passed the checks: Io when it
// cannot be opened, PipeAuthError with the failed check's text
// ("ForeignSession", "WinApi(...)", ...) when its server fails one (the pipe
// closed, nothing read from it). The pipe is opened on `executor`, where it
// is then used: a Windows handle is bound to one completion port.
Result<PipeSocket, IpcError> connect_verified_app_pipe(std::string_view client_name,
                                                       const asio::any_io_executor& executor);

// The verified pipe, wrapped.
Result<std::unique_ptr<AppConnection>, IpcError> connect_app_pipe(
    std::string_view client_name, const asio::any_io_executor& executor);

}  // namespace qv::browser_support
