#include "qv/browser_support/app_pipe.h"

#include <asio/io_context.hpp>

#include <atomic>
#include <future>
#include <utility>
#include <vector>

#include "qv/browser_support/desktop_app.h"
#include "qv/ipc/pipe_server_check.h"
#include "qv/ipc/verified_pipe.h"
#include "qv/log/log.h"
#include "qv/platform/path_text.h"
#include "qv/platform/pipe.h"
#include "qv/platform/thread.h"

namespace qv::browser_support {
namespace {

using ImageVerdict = std::shared_future<std::optional<platform::MakerSignedFile>>;

// The verdict of start_server_image_check, once started; left for the
// process's end, which may come while the check still runs.
std::atomic<const ImageVerdict*> g_image_verdict{nullptr};

}  // namespace

void start_server_image_check() {
  if (g_image_verdict.load(std::memory_order_acquire) != nullptr) return;
  auto path = desktop_app_path();
  if (!path) return;
  auto promise = std::make_shared<std::promise<std::optional<platform::MakerSignedFile>>>();
  auto verdict = std::make_unique<ImageVerdict>(promise->get_future().share());
  // On a processor of its own, or the two checks would only take turns.
  const bool started =
      platform::start_thread_beside_caller([promise, image = platform::path_utf8(*path)] {
        std::optional<platform::MakerSignedFile> verdict;
        // Should the check panic, the pipe's server check verifies the image itself.
        log::run_task([&] { verdict = ipc::verify_server_image_ahead(image); });
        promise->set_value(std::move(verdict));
      });
  // Without the thread, the server check verifies the image itself.
  if (started) g_image_verdict.store(verdict.release(), std::memory_order_release);
}

AppConnection::AppConnection(PipeSocket socket) : transport_(std::move(socket), nm::AppCodec()) {}

Result<PipeSocket, IpcError> connect_verified_app_pipe(std::string_view client_name,
                                                       const asio::any_io_executor& executor) {
  auto name = platform::session_pipe_name(client_name);
  if (!name) return Err(IpcError::io(platform::io_error_from(name.error())));
  // The host ships with the application: its server sits beside it.
  ipc::PipeServerCheck check{.placement = ipc::ServerPlacement::kBesideClient};
  if (const ImageVerdict* verdict = g_image_verdict.load(std::memory_order_acquire))
    check.image_verdict_ahead = [verdict] { return verdict->get(); };
  auto pipe = ipc::connect_verified_pipe(executor, *name, check);
  if (pipe) return std::move(*pipe);
  if (const auto* connect = std::get_if<platform::WindowsError>(&pipe.error()))
    return Err(IpcError::io(platform::io_error_from(*connect)));
  return Err(
      IpcError::pipe_auth(ipc::debug_text(std::get<ipc::PeerVerificationError>(pipe.error()))));
}

Result<std::unique_ptr<AppConnection>, IpcError> connect_app_pipe(
    std::string_view client_name, const asio::any_io_executor& executor) {
  QV_ASSIGN_OR_RETURN(PipeSocket pipe, connect_verified_app_pipe(client_name, executor));
  return std::make_unique<AppConnection>(std::move(pipe));
}

}  // namespace qv::browser_support
