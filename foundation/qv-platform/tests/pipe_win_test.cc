// The Win32 back end's named pipes, run under wine.
#include <windows.h>

#include <asio/error.hpp>
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "pipe_wait_cases.h"
#include "qv/platform/pipe.h"
#include "qv/platform/process.h"
#include "qv/testing/matchers.h"

namespace qv::platform {
namespace {

using qv::testing::IsOk;
using qv::testing::IsOkAndHolds;

// Wine serves pipes but neither refuses a second first instance nor lets a
// handle change its completion port; those checks run on Windows only.
bool under_wine() {
  // Wine's ntdll exports wine_get_version and the ntdll of Windows does not, so finding the symbol
  // is the whole test. The module is mapped into every Win32 process, so its handle needs no load
  // and no release.
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

std::string pipe_name(const char* what) {
  // The process id keeps two test runs at once off each other's pipes. Within one run only `what`
  // tells the names apart, so each test has to pass its own.
  return R"(\\.\pipe\QuorvaneTest-)" + std::to_string(current_process_id()) + "-" + what;
}

TEST(PipeWinTest, BlockingAcceptConnectsAndNamesBothEnds) {
  asio::io_context io;
  const std::string name = pipe_name("blocking");
  auto listener = PipeListener::create(io.get_executor(), name);
  ASSERT_THAT(listener, IsOk());
  EXPECT_EQ(listener->pipe_name(), name);

  // The second round shows that the listener can accept again after the first pair has been closed
  // at the end of the loop body.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    PipeStream client(io);
    ASSERT_THAT(connect_pipe(client, name), IsOk());
    // The client is connected before accept() is called, which lets one thread play both sides. In
    // the other order the blocking accept would wait for a client that this thread could no longer
    // start.
    auto server = listener->accept();
    ASSERT_THAT(server, IsOk());
    EXPECT_THAT(pipe_server_process_id(client), IsOkAndHolds(current_process_id()));
    EXPECT_THAT(pipe_client_process_id(*server), IsOkAndHolds(current_process_id()));
    EXPECT_THAT(verify_pipe_server_end(client, ProcessHandle::current()), IsOk());

    const std::string hello = "hello";
    asio::write(client, asio::buffer(hello));
    // asio::read returns only once the buffer is full, so its size is the number of bytes waited
    // for: 5 for "hello".
    std::string got(hello.size(), '\0');
    asio::read(*server, asio::buffer(got));
    EXPECT_EQ(got, hello);
  }
}

// The server's id stays with the instance after its server end has gone, and
// its last bytes can still wait unread: neither makes the end verified.
TEST(PipeWinTest, ServerEndThatHasGoneIsNotVerified) {
  struct Case {
    const char* name;
    bool disconnect;  // DisconnectNamedPipe before the close
    // When false, the server end stays open until the loop body ends, so the verdict is given on
    // an end that is still held.
    bool close;
    std::optional<std::string> refusal;  // the error's text, else verified
  };
  const Case cases[] = {
      {"open, with bytes waiting", false, false, std::nullopt},
      {"closed, with bytes waiting", false, true, "the server end has closed"},
      {"disconnected, then closed", true, true, "the server end has disconnected"},
      {"disconnected, still held", true, false, "the server end has disconnected"},
  };
  asio::io_context io;
  const std::string name = pipe_name("gone");
  auto listener = PipeListener::create(io.get_executor(), name);
  ASSERT_THAT(listener, IsOk());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PipeStream client(io);
    ASSERT_THAT(connect_pipe(client, name), IsOk());
    auto server = listener->accept();
    ASSERT_THAT(server, IsOk());
    // The client never reads these bytes. In the row that only closes, they are still waiting when
    // the end is checked, and the check must not take them for a live server.
    asio::write(*server, asio::buffer(std::string("forged frame")));
    // This has to come before the close, which gives up the native handle that the call needs.
    if (c.disconnect) {
      ASSERT_TRUE(DisconnectNamedPipe(server->native_handle()));
    }
    if (c.close) server->close();
    // The expected process is the right one in every row, so a refusal can only come from the
    // state of the server end.
    auto verdict = verify_pipe_server_end(client, ProcessHandle::current());
    if (!c.refusal) {
      EXPECT_THAT(verdict, IsOk());
      continue;
    }
    ASSERT_FALSE(verdict);
    // Both kinds of refusal carry this one code, so only the text below tells a closed end from a
    // disconnected one.
    EXPECT_EQ(verdict.error(), WindowsError::from_win32(win32::kAccessDenied));
    EXPECT_EQ(verdict.error().description, c.refusal);
  }
}

TEST(PipeWinTest, BlockingServerEndServesAClient) {
  asio::io_context io;
  test::expect_blocking_server_end_serves_a_client(io, pipe_name("blocking-server"));
}

TEST(PipeWinTest, AsyncAcceptAndMovingToAnotherContext) {
  asio::io_context io;
  const std::string name = pipe_name("async");
  auto listener = PipeListener::create(io.get_executor(), name);
  ASSERT_THAT(listener, IsOk());
  std::optional<PipeStream> accepted;
  std::error_code accept_ec;
  // The accept is started before io.run(), which would otherwise find no work and return at once.
  // The handler runs inside run() on this thread, so what it stores needs no lock.
  listener->async_accept([&](std::error_code ec, PipeStream s) {
    accept_ec = ec;
    accepted.emplace(std::move(s));
  });
  std::string reply(4, '\0');
  bool moved_open = false;
  // Neither of the client's contexts is ever run, because the client uses only blocking calls.
  // What the thread writes to `reply` and `moved_open` is read after the join.
  std::thread client_thread([&] {
    asio::io_context client_io;
    PipeStream client(client_io);
    if (!connect_pipe(client, name)) return;
    // Declared before `moved`, so it is destroyed after it: a stream must not outlive the context
    // it belongs to.
    asio::io_context other;
    // Under wine the pipe stays on the context it was opened on.
    PipeStream moved = move_pipe_to(std::move(client),
                                    under_wine() ? client_io.get_executor() : other.get_executor());
    moved_open = moved.is_open();
    if (!moved_open) return;
    std::error_code ec;
    asio::write(moved, asio::buffer(std::string("ping")), ec);
    asio::read(moved, asio::buffer(reply), ec);
  });
  // The accept is the only asynchronous work, so run() returns once its handler has been called.
  // The two sides then talk in opposite order, the client writing first and the server reading
  // first, so neither waits on the other.
  io.run();
  std::string got(4, '\0');
  if (!accept_ec && accepted) {
    std::error_code ec;
    asio::read(*accepted, asio::buffer(got), ec);
    asio::write(*accepted, asio::buffer(std::string("pong")), ec);
  }
  client_thread.join();
  EXPECT_FALSE(accept_ec) << accept_ec.message();
  EXPECT_TRUE(moved_open);
  EXPECT_EQ(got, "ping");
  EXPECT_EQ(reply, "pong");
}

TEST(PipeWinTest, DroppedListenerEndsAPendingAccept) {
  asio::io_context io;
  auto listener = PipeListener::create(io.get_executor(), pipe_name("dropped"));
  ASSERT_THAT(listener, IsOk());
  std::error_code seen;
  bool called = false;
  listener->async_accept([&](std::error_code ec, PipeStream) {
    called = true;
    seen = ec;
  });
  // Assigning an error destroys the listener it replaces while the accept is still pending. Its
  // code 0 has no meaning here; what counts is that run() then calls the handler with an error.
  listener = Err(WindowsError::from_win32(0));
  io.run();
  EXPECT_TRUE(called);
  EXPECT_TRUE(seen);
}

TEST(PipeWinTest, WaitingForBytesEndsOnBytesTheEndOrAShutdown) {
  test::expect_wait_ends_on_bytes_end_or_shutdown([](asio::io_context& io, int tag) {
    // The tag gives each case its own name, "wait-0" to "wait-3", so no case can meet the pipe of
    // the one before.
    const std::string name = pipe_name(("wait-" + std::to_string(tag)).c_str());
    PipeStream client(io);
    PipeStream server(io);
    auto listener = PipeListener::create(io.get_executor(), name);
    // On a failure the server is returned unopened, and the shared case stops at its is_open()
    // check. On success the listener dies at the return, and the pair must work without it.
    if (!listener || !connect_pipe(client, name))
      return std::pair{std::move(client), std::move(server)};
    if (auto accepted = listener->accept()) server = std::move(*accepted);
    return std::pair{std::move(client), std::move(server)};
  });
}

// Asio reports the pipe's failures with Windows error numbers, in a category
// of its own; the standard library's system codes read the same.
TEST(PipeWinTest, SystemErrorCodesKeepTheirWindowsNumber) {
  struct Case {
    int code;
    // A reference, because error categories cannot be copied and are compared by address. Both
    // used here last as long as the process.
    const std::error_category& category;
    IoErrorKind kind;
  };
  const Case cases[] = {
      {109, asio::error::get_system_category(), IoErrorKind::kBrokenPipe},  // ERROR_BROKEN_PIPE
      {232, asio::error::get_system_category(), IoErrorKind::kBrokenPipe},  // ERROR_NO_DATA
      {2, asio::error::get_system_category(), IoErrorKind::kNotFound},
      {109, std::system_category(), IoErrorKind::kBrokenPipe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const IoError error = io_error_from(std::error_code(c.code, c.category));
    EXPECT_EQ(error.kind(), c.kind);
    EXPECT_EQ(error.os_code(), c.code);
  }
}

// A second server of a name that has one is refused: the first instance's
// flag makes the name one server's alone.
TEST(PipeWinTest, SecondServerOfOneNameIsRefused) {
  if (under_wine()) {
    GTEST_SKIP() << "wine gives a second instance of a pipe name to any creator, "
                    "whatever the first instance asked";
  }
  asio::io_context io;
  const std::string taken = pipe_name("taken");
  auto first = PipeListener::create(io.get_executor(), taken);
  ASSERT_THAT(first, IsOk());
  auto second = PipeListener::create(io.get_executor(), taken);
  ASSERT_FALSE(second);
  // `first` is still held here, so the name is in use when the second create is refused.
  EXPECT_EQ(second.error(), WindowsError::from_win32(win32::kAccessDenied));
}

TEST(PipeWinTest, RefusalsCarryWindowsCodes) {
  asio::io_context io;
  struct Case {
    std::string name;
    bool listen;  // else connect
    std::uint32_t code;
  };
  // The first name is well formed but has no server, the second lacks the pipe prefix, and the
  // third is the prefix with nothing after it. The last is 9 + 300 = 309 characters, over the 256
  // that Windows allows a whole pipe name.
  const Case cases[] = {
      {pipe_name("nobody"), false, win32::kFileNotFound},
      {R"(\\.\pipX\name)", false, win32::kInvalidName},
      {R"(\\.\pipe\)", true, win32::kInvalidName},
      {R"(\\.\pipe\)" + std::string(300, 'n'), true, win32::kFilenameExcedRange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 40));
    if (c.listen) {
      auto l = PipeListener::create(io.get_executor(), c.name);
      ASSERT_FALSE(l);
      EXPECT_EQ(l.error(), WindowsError::from_win32(c.code));
    } else {
      PipeStream s(io);
      auto st = connect_pipe(s, c.name);
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error(), WindowsError::from_win32(c.code));
    }
  }
}

}  // namespace
}  // namespace qv::platform
