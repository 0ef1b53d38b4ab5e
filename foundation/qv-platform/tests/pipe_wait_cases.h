// The behaviour of wait_pipe_readable that both back ends keep, run by each
// back end's pipe tests over a connection they make.
#pragma once

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "qv/platform/pipe.h"

namespace qv::platform::test {

// A connected pair {client, server}; `tag` tells apart the cases' pipes.
using ConnectPair = std::function<std::pair<PipeStream, PipeStream>(asio::io_context&, int tag)>;

// The server waits; it must return only after the client's side acted (bytes
// written, the client closed, the wait shut down from another thread) and
// must leave written bytes to be read.
inline void expect_wait_ends_on_bytes_end_or_shutdown(const ConnectPair& connect) {
  enum class Act { kWriteBefore, kWriteLater, kCloseLater, kShutdownLater };
  struct Case {
    const char* what;
    Act act;
  };
  const Case cases[] = {
      {"bytes already waiting", Act::kWriteBefore},
      {"bytes arrive later", Act::kWriteLater},
      {"the client closes", Act::kCloseLater},
      {"another thread shuts the pipe down", Act::kShutdownLater},
  };
  int tag = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    asio::io_context io;
    auto ends = connect(io, tag++);
    PipeStream& client = ends.first;
    PipeStream& server = ends.second;
    ASSERT_TRUE(client.is_open());
    ASSERT_TRUE(server.is_open());
    std::atomic<bool> acted{false};
    std::atomic<bool> returned{false};
    if (c.act == Act::kWriteBefore) {
      asio::write(client, asio::buffer(std::string("x")));
      acted = true;
    }
    std::thread other([&] {
      if (c.act == Act::kWriteBefore) return;
      // Long enough for the wait to be under way; nothing is timed.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      acted = true;
      switch (c.act) {
        case Act::kWriteLater:
          asio::write(client, asio::buffer(std::string("x")));
          break;
        case Act::kCloseLater:
          client.close();
          break;
        case Act::kShutdownLater:
          // A shutdown may end only the calls under way: repeat it until the
          // wait has returned.
          while (!returned) {
            shutdown_pipe(server);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
          break;
        case Act::kWriteBefore:
          break;
      }
    });
    wait_pipe_readable(server);
    returned = true;
    EXPECT_TRUE(acted.load());
    other.join();
    if (c.act == Act::kWriteBefore || c.act == Act::kWriteLater) {
      std::string got(1, '\0');
      std::error_code ec;
      asio::read(server, asio::buffer(got), ec);
      EXPECT_FALSE(ec) << ec.message();
      EXPECT_EQ(got, "x");
    }
  }
}

// A server end taken with accept_blocking() serves a client like one taken
// with accept(): it is held by this process, its wait ends once the request
// has started to arrive, what it writes reaches the client, and the
// client's going reads as no bytes.
inline void expect_blocking_server_end_serves_a_client(asio::io_context& io,
                                                       const std::string& name) {
  auto listener = PipeListener::create(io.get_executor(), name);
  ASSERT_TRUE(listener);
  std::optional<PipeStream> client(io);
  ASSERT_TRUE(connect_pipe(*client, name));
  auto server = listener->accept_blocking();
  ASSERT_TRUE(server);
  EXPECT_TRUE(verify_pipe_server_end(*client, ProcessHandle::current()));
  std::thread writer([&] {
    // Long enough for the wait to be under way; nothing is timed.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    asio::write(*client, asio::buffer(std::string("ping")));
  });
  wait_pipe_readable(*server);
  writer.join();
  std::string got(16, '\0');
  std::error_code ec;
  EXPECT_EQ(server->read_some(asio::buffer(got), ec), 4u);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(got.substr(0, 4), "ping");
  // Each write takes at least one byte of the pieces, as many as the back
  // end writes at once.
  const std::string head = "po", tail = "ng";
  std::size_t sent = 0;
  while (sent < 4 && !ec) {
    const std::size_t from_head = std::min<std::size_t>(sent, 2);
    const asio::const_buffer pieces[] = {
        asio::buffer(head.data() + from_head, 2 - from_head),
        asio::buffer(tail.data() + (sent - from_head), 2 - (sent - from_head))};
    sent += server->write_some(pieces, ec);
  }
  EXPECT_FALSE(ec) << ec.message();
  std::string back(4, '\0');
  asio::read(*client, asio::buffer(back), ec);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(back, "pong");
  client.reset();
  EXPECT_EQ(server->read_some(asio::buffer(got), ec), 0u);
  EXPECT_FALSE(ec) << ec.message();
}

}  // namespace qv::platform::test
