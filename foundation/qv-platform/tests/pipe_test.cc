#include "qv/platform/pipe.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>
#include <gtest/gtest.h>

#include "pipe_wait_cases.h"
#include "qv/platform/emulation.h"
#include "qv/platform/process.h"
#include "qv/testing/matchers.h"
#include "qv/testing/temp_dir.h"

namespace qv::platform {
namespace {

using ::qv::testing::ErrorIs;
using ::qv::testing::IsOk;
using ::qv::testing::IsOkAndHolds;

class PipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    set_pipe_directory(root_ / "pipes");
  }

  qv::testing::TempDir temp_;

  std::filesystem::path root_;
  asio::io_context io_;
};

TEST_F(PipeTest, ClientAndServerExchangeBytesAndSeeEachOther) {
  auto listener = PipeListener::create(io_.get_executor(), R"(\\.\pipe\Demo-1-Client)");
  ASSERT_THAT(listener, IsOk());
  struct stat st {};
  ASSERT_EQ(::stat((root_ / "pipes").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  PipeStream client(io_);
  ASSERT_THAT(connect_pipe(client, R"(\\.\PIPE\Demo-1-Client)"), IsOk());
  auto accepted = listener->accept();
  ASSERT_THAT(accepted, IsOk());
  PipeStream server = std::move(*accepted);

  asio::write(client, asio::buffer(std::string("ping")));
  std::string got(4, '\0');
  asio::read(server, asio::buffer(got));
  EXPECT_EQ(got, "ping");
  EXPECT_THAT(pipe_server_process_id(client), IsOkAndHolds(current_process_id()));
  EXPECT_THAT(pipe_client_process_id(server), IsOkAndHolds(current_process_id()));
}

// A write at once takes what the pipe has room for and never waits: a full
// pipe takes nothing, every byte it took arrives in order, and a pipe whose
// peer has gone takes nothing, raises no signal, and leaves the failure to
// the write that follows.
TEST_F(PipeTest, WriteAtOnceTakesWhatFitsAndNeverWaits) {
  auto listener = PipeListener::create(io_.get_executor(), R"(\\.\pipe\AtOnce-1)");
  ASSERT_THAT(listener, IsOk());
  PipeStream client(io_);
  ASSERT_THAT(connect_pipe(client, R"(\\.\pipe\AtOnce-1)"), IsOk());
  auto accepted = listener->accept();
  ASSERT_THAT(accepted, IsOk());
  PipeStream server = std::move(*accepted);

  EXPECT_EQ(write_pipe_at_once(client, asio::buffer(std::string_view("ping"))), 4u);
  std::string sent = "ping";
  std::string chunk(64 * 1024, '\0');
  for (std::size_t taken = 1; taken > 0;) {
    for (char& c : chunk) c = static_cast<char>('a' + sent.size() % 26);
    taken = write_pipe_at_once(client, asio::buffer(chunk));
    sent.append(chunk, 0, taken);
    ASSERT_LT(sent.size(), std::size_t{64} << 20) << "the pipe never filled";
  }
  std::string got(sent.size(), '\0');
  asio::read(server, asio::buffer(got));
  EXPECT_EQ(got, sent);

  server.close();
  EXPECT_EQ(write_pipe_at_once(client, asio::buffer(std::string_view("gone"))), 0u);
  asio::error_code ec;
  asio::write(client, asio::buffer(std::string_view("gone")), ec);
  EXPECT_EQ(ec, asio::error::broken_pipe);
}

// A blocking client end speaks to the same server as any other, is found
// held by it, reads the server's end as no bytes, and a write after that is
// an error rather than a signal that ends the process.
TEST_F(PipeTest, BlockingClientExchangesBytesAndSeesTheServerGo) {
  const char* name = R"(\\.\pipe\Blocking)";
  auto listener = PipeListener::create(io_.get_executor(), name);
  ASSERT_THAT(listener, IsOk());
  auto client = BlockingPipe::connect(name);
  ASSERT_THAT(client, IsOk());
  EXPECT_NE(::fcntl(client->native_handle(), F_GETFD) & FD_CLOEXEC, 0);
  auto accepted = listener->accept();
  ASSERT_THAT(accepted, IsOk());
  std::optional<PipeStream> server = std::move(*accepted);
  EXPECT_THAT(pipe_server_process_id(client->native_handle()), IsOkAndHolds(current_process_id()));
  EXPECT_THAT(verify_pipe_server_end(client->native_handle(), ProcessHandle::current()), IsOk());

  const std::string head = "pi", tail = "ng";
  const asio::const_buffer pieces[] = {asio::buffer(head), asio::buffer(tail)};
  std::error_code ec;
  EXPECT_EQ(client->write_some(pieces, ec), 4u);
  EXPECT_FALSE(ec);
  std::string got(4, '\0');
  asio::read(*server, asio::buffer(got));
  EXPECT_EQ(got, "ping");
  asio::write(*server, asio::buffer(std::string("pong")));
  std::string back(16, '\0');
  EXPECT_EQ(client->read_some(asio::buffer(back), ec), 4u);
  EXPECT_FALSE(ec);
  EXPECT_EQ(back.substr(0, 4), "pong");

  server.reset();
  EXPECT_EQ(client->read_some(asio::buffer(back), ec), 0u);
  EXPECT_FALSE(ec);
  EXPECT_EQ(client->write_some(pieces, ec), 0u);
  EXPECT_TRUE(ec == asio::error::broken_pipe || ec == asio::error::connection_reset) << ec;
}

// A pipe folder whose sockets' paths pass what a socket address holds (a
// long TMPDIR) serves and is reached like any other, with both kinds of
// client, and a stale socket there is still replaced.
TEST_F(PipeTest, PipeFolderLongerThanASocketAddressServesClients) {
  const std::filesystem::path parent = root_ / std::string(60, 'a') / ".." / std::string(90, 'b');
  std::filesystem::create_directories(parent);
  set_pipe_directory(parent / "pipes");
  const char* name = R"(\\.\pipe\Long-Folder)";
  ASSERT_GT((parent / "pipes" / "Long-Folder").native().size(), 108u);
  {
    auto first = PipeListener::create(io_.get_executor(), name);
    ASSERT_THAT(first, IsOk());
    EXPECT_THAT(PipeListener::create(io_.get_executor(), name),
                ErrorIs(WindowsError::from_win32(5)));
  }
  EXPECT_FALSE(std::filesystem::exists(parent / "pipes" / "Long-Folder"));
  auto listener = PipeListener::create(io_.get_executor(), name);
  ASSERT_THAT(listener, IsOk());
  struct stat st {};
  ASSERT_EQ(::lstat((parent / "pipes" / "Long-Folder").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));

  PipeStream client(io_);
  ASSERT_THAT(connect_pipe(client, name), IsOk());
  auto accepted = listener->accept();
  ASSERT_THAT(accepted, IsOk());
  asio::write(client, asio::buffer(std::string("ping")));
  std::string got(4, '\0');
  asio::read(*accepted, asio::buffer(got));
  EXPECT_EQ(got, "ping");

  auto blocking = BlockingPipe::connect(name);
  ASSERT_THAT(blocking, IsOk());
  auto second = listener->accept();
  ASSERT_THAT(second, IsOk());
  EXPECT_THAT(verify_pipe_server_end(blocking->native_handle(), ProcessHandle::current()), IsOk());
}

TEST_F(PipeTest, WaitingForBytesEndsOnBytesTheEndOrAShutdown) {
  test::expect_wait_ends_on_bytes_end_or_shutdown([](asio::io_context& io, int tag) {
    const std::string name = R"(\\.\pipe\Wait-)" + std::to_string(tag);
    PipeStream client(io);
    PipeStream server(io);
    auto listener = PipeListener::create(io.get_executor(), name);
    if (!listener || !connect_pipe(client, name))
      return std::pair{std::move(client), std::move(server)};
    if (auto accepted = listener->accept()) server = std::move(*accepted);
    return std::pair{std::move(client), std::move(server)};
  });
}

TEST_F(PipeTest, BlockingServerEndServesAClient) {
  test::expect_blocking_server_end_serves_a_client(io_, R"(\\.\pipe\BlockingServer)");
}

// A program started while a connection is open must not inherit it.
TEST_F(PipeTest, SocketsAreCloseOnExec) {
  auto listener = PipeListener::create(io_.get_executor(), R"(\\.\pipe\Cloexec)");
  ASSERT_THAT(listener, IsOk());
  PipeStream client(io_);
  ASSERT_THAT(connect_pipe(client, R"(\\.\pipe\Cloexec)"), IsOk());
  EXPECT_NE(::fcntl(client.native_handle(), F_GETFD) & FD_CLOEXEC, 0);
  auto server = listener->accept();
  ASSERT_THAT(server, IsOk());
  EXPECT_NE(::fcntl(server->native_handle(), F_GETFD) & FD_CLOEXEC, 0);
  PipeStream second(io_);
  ASSERT_THAT(connect_pipe(second, R"(\\.\pipe\Cloexec)"), IsOk());
  auto blocking = listener->accept_blocking();
  ASSERT_THAT(blocking, IsOk());
  EXPECT_NE(::fcntl(blocking->native_handle(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST_F(PipeTest, NamesAndServersTheClientCannotUse) {
  struct Case {
    const char* name;
    std::uint32_t code;
  };
  const Case cases[] = {
      {R"(\\.\pipe\Nobody-listens)", 2},
      {R"(\\.\pipe\)", 123},
      {R"(\\.\pipe\..)", 123},
      {R"(\\.\pipe\a/b)", 123},
      {"Demo", 123},
      {R"(\\.\pipe\)"
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
       "xxxxxxxxxxxxxxxxxxxx",
       206},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PipeStream s(io_);
    EXPECT_THAT(connect_pipe(s, c.name), ErrorIs(WindowsError::from_win32(c.code)));
    EXPECT_THAT(BlockingPipe::connect(c.name), ErrorIs(WindowsError::from_win32(c.code)));
  }
  // Only a server makes the pipe folder; a client finds no server without it.
  EXPECT_FALSE(std::filesystem::exists(root_ / "pipes"));
}

TEST_F(PipeTest, SecondServerIsRefusedAndStaleSocketIsReplaced) {
  const char* name = R"(\\.\pipe\Owned)";
  {
    auto first = PipeListener::create(io_.get_executor(), name);
    ASSERT_THAT(first, IsOk());
    EXPECT_THAT(PipeListener::create(io_.get_executor(), name),
                ErrorIs(WindowsError::from_win32(5)));
  }
  EXPECT_FALSE(std::filesystem::exists(root_ / "pipes" / "Owned"));

  // A socket file left behind by a server that died, bound from its folder
  // (its whole path may be longer than a socket address holds).
  {
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(root_ / "pipes");
    asio::local::stream_protocol::acceptor dead(io_);
    dead.open();
    dead.bind(asio::local::stream_protocol::endpoint("Owned"));
    std::filesystem::current_path(cwd);
  }
  ASSERT_TRUE(std::filesystem::exists(root_ / "pipes" / "Owned"));
  EXPECT_THAT(PipeListener::create(io_.get_executor(), name), IsOk());
}

// A refused pipe folder is named with its mode and what to do about it.
TEST_F(PipeTest, PipeDirectoryMustBePrivateAndOwned) {
  std::filesystem::create_directories(root_ / "open");
  ::chmod((root_ / "open").c_str(), 0755);
  std::filesystem::create_symlink(root_ / "open", root_ / "link");
  { std::ofstream(root_ / "file") << "x"; }
  ::chmod((root_ / "file").c_str(), 0600);
  const std::string open = (root_ / "open").string();
  const std::string link = (root_ / "link").string();
  const std::string file = (root_ / "file").string();
  const std::string missing = (root_ / "missing" / "pipes").string();
  struct Case {
    std::string dir;
    std::uint32_t code;
    std::string why;
  };
  const Case cases[] = {
      {open, 5,
       "pipe folder " + open + " is open to other users (mode 0755): make it this user's only " +
           "with chmod 700 " + open},
      {link, 5,
       "pipe folder " + link + " is not a folder (mode 0777, a symbolic link): remove it, and a " +
           "server makes it again as a folder of this user's only (mode 0700)"},
      {file, 5,
       "pipe folder " + file + " is not a folder (mode 0600, not a folder): remove it, and a " +
           "server makes it again as a folder of this user's only (mode 0700)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    set_pipe_directory(c.dir);
    const auto listener = PipeListener::create(io_.get_executor(), R"(\\.\pipe\X)");
    ASSERT_THAT(listener, ErrorIs(WindowsError::from_win32(c.code)));
    EXPECT_EQ(listener.error().description, c.why);
    PipeStream s(io_);
    const auto connected = connect_pipe(s, R"(\\.\pipe\X)");
    ASSERT_THAT(connected, ErrorIs(WindowsError::from_win32(c.code)));
    EXPECT_EQ(connected.error().description, c.why);
    const auto blocking = BlockingPipe::connect(R"(\\.\pipe\X)");
    ASSERT_THAT(blocking, ErrorIs(WindowsError::from_win32(c.code)));
    EXPECT_EQ(blocking.error().description, c.why);
  }
  // A server cannot make a folder whose parent is missing.
  set_pipe_directory(missing);
  const auto listener = PipeListener::create(io_.get_executor(), R"(\\.\pipe\X)");
  ASSERT_THAT(listener, ErrorIs(WindowsError::from_win32(2)));
  EXPECT_EQ(listener.error().description,
            "cannot make the pipe folder " + missing +
                ": No such file or directory: make its parent folder first");
}

// The server end of a connection is found in the server's descriptors
// however many it has and wherever it sits, and a descriptor that held an
// earlier connection and now holds another socket does not count.
TEST_F(PipeTest, ServerEndIsFoundAmongManyDescriptors) {
  constexpr int kFillers = 3000;  // more than one directory read returns
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_cur < kFillers + 200) {
    if (limit.rlim_max < kFillers + 200) GTEST_SKIP() << "descriptor limit too low";
    rlimit raised = limit;
    raised.rlim_cur = kFillers + 200;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);
  }
  const std::string name = R"(\\.\pipe\Many)";
  auto listener = PipeListener::create(io_.get_executor(), name);
  ASSERT_THAT(listener, IsOk());
  auto connection = [&](std::optional<PipeStream>& client) -> std::optional<PipeStream> {
    client.emplace(io_);
    EXPECT_THAT(connect_pipe(*client, name), IsOk());
    auto accepted = listener->accept();
    EXPECT_THAT(accepted, IsOk());
    if (!accepted) return std::nullopt;
    return std::move(*accepted);
  };
  std::optional<PipeStream> low_client;
  auto low = connection(low_client);
  ASSERT_TRUE(low);
  std::vector<int> fillers;
  for (int i = 0; i < kFillers; ++i) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    fillers.push_back(fd);
  }
  std::optional<PipeStream> high_client;
  auto high = connection(high_client);
  ASSERT_TRUE(high);
  EXPECT_GT(high->native_handle(), fillers.back());
  EXPECT_THAT(verify_pipe_server_end(*low_client, ProcessHandle::current()), IsOk());
  EXPECT_THAT(verify_pipe_server_end(*high_client, ProcessHandle::current()), IsOk());

  // The last descriptor found now holds another socket; the next connection
  // lies elsewhere and is still found.
  const int reused = high->native_handle();
  high.reset();
  high_client.reset();
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  // The pair may have taken that very number already.
  if (pair[0] != reused) {
    ASSERT_EQ(::dup3(pair[0], reused, O_CLOEXEC), reused);
  }
  std::optional<PipeStream> next_client;
  auto next = connection(next_client);
  ASSERT_TRUE(next);
  EXPECT_NE(next->native_handle(), reused);
  EXPECT_THAT(verify_pipe_server_end(*next_client, ProcessHandle::current()), IsOk());

  for (int fd : fillers) ::close(fd);
  if (pair[0] != reused) ::close(reused);
  ::close(pair[0]);
  ::close(pair[1]);
}

}  // namespace
}  // namespace qv::platform
