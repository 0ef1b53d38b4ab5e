/*
 * Checks which server processes a client accepts at the other end of a pipe, by running real child
 * processes whose files are placed, named and signed differently. The fixture starts a client
 * process in an `app` folder; a test then starts servers and compares the text of each refusal.
 * Checks go either straight to a process or through a connection, and only the second way uses the
 * store of kept verdicts. What the install lookup answers is held in fixture members that a test
 * changes between checks, with counters that show whether the lookup was asked at all. A server
 * has to report that it is ready before anything connects to it.
 */
#include "qv/ipc/pipe_server_check.h"
#include "qv/ipc/verified_pipe.h"

#include <poll.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <asio/read.hpp>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

#include "qv/platform/code_signing.h"
#include "qv/platform/machine.h"
#include "qv/platform/pipe.h"
#include "qv/platform/emulation.h"
#include "qv/test_child/child_process.h"
#include "qv/install_fixture/install_fixture.h"
#include "qv/testing/matchers.h"
#include "qv/test_signing/test_signing.h"
#include "qv/testing/temp_dir.h"

namespace qv::ipc {
namespace {

namespace fs = std::filesystem;
using ::qv::platform::process_session_id;
using ::qv::test_child::ChildProcess;
using ::qv::test_signing::TestCa;
using ::qv::test_signing::TestSigner;
using ::qv::testing::IsOk;

// Owns the server process along with the id its pipe reported and the pipe's name, so that a test
// can check the process directly or open more connections to it.
struct RunningServer {
  ChildProcess child;
  std::uint32_t pid;
  std::string pipe;
};

// One client and one temporary directory per test. By default the client's folder is also the only
// install folder, so a properly signed server with an allowed name passes until a test changes
// something.
class PipePeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path();
    // State and pipes go into the temporary directory before any other platform call, so that
    // tests do not share them.
    platform::set_state_directory(root_ / "machine");
    platform::set_pipe_directory(root_ / "pipes");
    ASSERT_THAT(platform::add_trust_anchor(ca_.certificate_pem()), IsOk());
    fs::create_directories(root_ / "app");
    // `cat` with no arguments waits on its standard input, so the client process stays alive for
    // as long as that input is open.
    fs::copy_file("/bin/cat", root_ / "app" / "host");
    auto spawned = ChildProcess::spawn((root_ / "app" / "host").string(), {});
    ASSERT_TRUE(spawned);
    client_child_.emplace(std::move(*spawned));
    auto client = platform::ProcessHandle::open(client_child_->pid(),
                                                platform::kProcessQueryLimitedInformation);
    ASSERT_THAT(client, IsOk());
    client_.emplace(std::move(*client));
    install_dirs_ = {(root_ / "app").string()};
  }
  void TearDown() override {
    // Session assignments are made through free functions and not held by the fixture, so they
    // have to be cleared here or they could reach into the next test.
    platform::clear_session_assignments();
    client_.reset();
    client_child_.reset();
  }

  // The callbacks capture `this` and read the members when they are called, so a change to
  // install_dirs_ or install_error_ also reaches checks built earlier. They must not outlive the
  // fixture.
  InstallDiscovery discovery() {
    return InstallDiscovery{
        [this](const MakerSignedFile*) -> Result<std::vector<std::string>, std::string> {
          ++discovery_asked_;
          // An error set by the test wins over the folders, whatever install_dirs_ holds.
          if (install_error_) return Err(*install_error_);
          return install_dirs_;
        },
        [this] {
          ++root_policy_asked_;
          return root_auto_update_;
        }};
  }

  // Copies the stand-in server to `dir/name`, signs it (when `signer` is
  // given), lets `after_sign` change it, starts it and connects to it.
  std::optional<RunningServer> start_server(
      const std::string& dir, const std::string& name, const TestSigner* signer,
      const std::function<void(const fs::path&)>& after_sign = {}) {
    fs::path exe = root_ / dir / name;
    fs::create_directories(exe.parent_path());
    fs::copy_file(QV_STANDIN_PIPE_SERVER, exe, fs::copy_options::overwrite_existing);
    // A signature left by an earlier server at the same path must go, or a server started without
    // a signer would still have one beside it.
    fs::remove(exe.string() + ".sig");
    if (signer != nullptr) {
      EXPECT_TRUE(signer->sign_file(exe.string()));
    }
    // Runs after signing and before the start, so a change made here is in the file the process
    // runs from.
    if (after_sign) after_sign(exe);
    // The counter gives each server in a test its own pipe, Peer-1, Peer-2 and so on, so several
    // can run side by side.
    std::string pipe = R"(\\.\pipe\Peer-)" + std::to_string(++servers_);
    auto child = ChildProcess::spawn(exe.string(), {pipe});
    // The server prints "ready" first; connecting without waiting for it could find no pipe yet.
    if (!child || child->read_line() != "ready") return std::nullopt;
    platform::PipeStream socket(io_);
    if (!platform::connect_pipe(socket, pipe)) return std::nullopt;
    // This first connection serves only to ask the pipe for its server's process id, and is closed
    // on return. Tests open their own connections afterwards.
    auto pid = platform::pipe_server_process_id(socket);
    if (!pid) return std::nullopt;
    EXPECT_EQ(*pid, static_cast<std::uint32_t>(child->pid()));
    return RunningServer{std::move(*child), *pid, pipe};
  }

  // A failed connection is recorded as a test failure, but the socket is returned all the same, so
  // the caller's check runs on it too.
  platform::PipeStream connect(const std::string& pipe) {
    platform::PipeStream socket(io_);
    EXPECT_THAT(platform::connect_pipe(socket, pipe), IsOk());
    return socket;
  }

  // The whole check of a new connection to `pipe`.
  std::string check_connection(const std::string& pipe) {
    auto socket = connect(pipe);
    auto r = verify_pipe_server(socket, check(ServerPlacement::kBesideClient));
    return r ? "ok" : debug_text(r.error());
  }

  // The check points at the fixture's client and verdict store, so checks made in one test share
  // what is kept. A test that needs an empty store replaces `verdicts`.
  PipeServerCheck check(ServerPlacement placement) {
    return PipeServerCheck{placement, discovery(), &*client_, &verdicts_};
  }

  // Goes to the process by its id, with no connection and no verdict store. Each call therefore
  // runs the checks afresh, and one server can be verified repeatedly under different settings.
  std::string verify(const RunningServer& server) {
    auto r = verify_pipe_server_process(server.pid, *client_, discovery());
    return r ? "ok" : debug_text(r.error());
  }

  // Declared first and so destroyed last, after the members that use files inside it.
  qv::testing::TempDir dir_;
  fs::path root_;
  asio::io_context io_;
  TestCa ca_{"Test Root"};
  std::optional<ChildProcess> client_child_;
  std::optional<ProcessHandle> client_;
  std::vector<std::string> install_dirs_;
  std::optional<std::string> install_error_;
  int root_policy_asked_ = 0;
  int discovery_asked_ = 0;
  bool root_auto_update_ = true;
  int servers_ = 0;
  ServerVerdicts verdicts_;
};

TEST_F(PipePeerTest, GenuineServerIsAcceptedAndImpostorsAreRefused) {
  // Its certificate carries an accepted publisher name, but this root is never added as a trust
  // anchor, so only the chain can give the server away.
  TestCa stranger("Stranger Root");
  const TestSigner maker = ca_.issue("Marrowind Inc.");
  const TestSigner maker_short = ca_.issue("Marrowind");
  const TestSigner other = ca_.issue("Other Corp");
  const TestSigner no_period = ca_.issue("Marrowind Inc");
  const TestSigner lower = ca_.issue("marrowind");
  const TestSigner untrusted = stranger.issue("Marrowind Inc.");
  // One byte at the end changes the file's contents but still leaves an image that starts.
  const auto append_byte = [](const fs::path& p) { std::ofstream(p, std::ios::app) << '!'; };
  struct Case {
    const char* what;
    const char* dir;
    const char* name;
    const TestSigner* signer;
    std::function<void(const fs::path&)> after_sign;
    const char* expected;
  };
  // Each refused row differs from the genuine one in a single respect, so the expected text shows
  // which check caught it. The publisher and file names are matched exactly, down to case and the
  // final period.
  const Case cases[] = {
      {"genuine", "app", "Quorvane.exe", &maker, {}, "ok"},
      {"second allowed name and signer",
       "app",
       "Quorvane-BrowserSupport.exe",
       &maker_short,
       {},
       "ok"},
      {"unsigned",
       "app",
       "Quorvane.exe",
       nullptr,
       {},
       "UntrustedFileCertificate(WinApi(Error HRESULT(0x800B0100)))"},
      {"altered after signing", "app", "Quorvane.exe", &maker, append_byte,
       "UntrustedFileCertificate(WinApi(Error HRESULT(0x80096010)))"},
      {"untrusted chain",
       "app",
       "Quorvane.exe",
       &untrusted,
       {},
       "UntrustedFileCertificate(WinApi(Error HRESULT(0x800B0109)))"},
      {"other publisher", "app", "Quorvane.exe", &other, {}, "FileNotSignedByMarrowind"},
      {"name without final period",
       "app",
       "Quorvane.exe",
       &no_period,
       {},
       "FileNotSignedByMarrowind"},
      {"name in lower case", "app", "Quorvane.exe", &lower, {}, "FileNotSignedByMarrowind"},
      {"another directory", "elsewhere", "Quorvane.exe", &maker, {}, "PeerAndClientPathsMismatch"},
      {"another file name", "app", "Other.exe", &maker, {}, "PeerNotOnAllowList"},
      {"file name in upper case", "app", "QUORVANE.EXE", &maker, {}, "PeerNotOnAllowList"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto server = start_server(c.dir, c.name, c.signer, c.after_sign);
    ASSERT_TRUE(server);
    EXPECT_EQ(verify(*server), c.expected);
    // The server has to be gone before the next row copies a file to the same path, as Linux does
    // not let a running executable be opened for writing.
    server->child.close_stdin();
    EXPECT_EQ(server->child.wait(), 0);
  }
}

TEST_F(PipePeerTest, ServerWhoseFileWasReplacedAfterStartIsRefused) {
  const TestSigner maker = ca_.issue("Marrowind Inc.");
  auto server = start_server("app", "Quorvane.exe", &maker);
  ASSERT_TRUE(server);
  // A signed file moved over the running image: the file at the path is no
  // longer what runs.
  fs::path exe = root_ / "app" / "Quorvane.exe";
  // The swapped-in file has the same bytes as the running one, so neither its contents nor its
  // signature tells them apart. Moving it into place by rename leaves the process running from the
  // old file.
  fs::copy_file(exe, root_ / "app" / "swap");
  fs::rename(root_ / "app" / "swap", exe);
  EXPECT_EQ(verify(*server), "WinApi(Error Win32(0x00000002))");
}

// A kept verdict is found by the server's identity, which takes in its image
// file's stamp: once anything is done to that file, the checks run again.
TEST_F(PipePeerTest, KeptVerdictEndsWhenTheServersImageIsMovedLinkedOrReplaced) {
  const TestSigner maker = ca_.issue("Marrowind Inc.");
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> act;
    const char* expected;
  };
  const Case cases[] = {
      {"moved out of the install folder",
       [&](const fs::path& exe) {
         // The running file keeps its identity and only its folder changes, so the refusal is
         // about its path.
         fs::create_directories(root_ / "elsewhere");
         fs::rename(exe, root_ / "elsewhere" / "Quorvane.exe");
       },
       "PeerAndClientPathsMismatch"},
      {"linked from elsewhere, then unlinked from its folder",
       [&](const fs::path& exe) {
         // Here the original name is removed and not moved, so although the file lives on under
         // the other link, the check ends in a system error and not in a path mismatch.
         fs::create_directories(root_ / "elsewhere");
         fs::create_hard_link(exe, root_ / "elsewhere" / "Quorvane.exe");
         fs::remove(exe);
       },
       "WinApi(Error Win32(0x00000002))"},
      {"replaced by a signed copy",
       [&](const fs::path& exe) {
         fs::copy_file(exe, root_ / "app" / "swap");
         fs::rename(root_ / "app" / "swap", exe);
       },
       "WinApi(Error Win32(0x00000002))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder is emptied for each row, since a hard link cannot be created over an existing
    // name.
    fs::remove_all(root_ / "elsewhere");
    auto server = start_server("app", "Quorvane.exe", &maker);
    ASSERT_TRUE(server);
    ASSERT_EQ(check_connection(server->pipe), "ok");
    // The first check filled the store. An unchanged count after the second shows that it was
    // answered from there, so the refusal after act() can only come from dropping that verdict.
    const int asked = discovery_asked_;
    ASSERT_EQ(check_connection(server->pipe), "ok");
    ASSERT_EQ(discovery_asked_, asked);  // the verdict stood
    c.act(root_ / "app" / "Quorvane.exe");
    EXPECT_EQ(check_connection(server->pipe), c.expected);
    server->child.close_stdin();
    EXPECT_EQ(server->child.wait(), 0);
  }
}

TEST_F(PipePeerTest, ConnectedPipeIsCheckedThroughItsServer) {
  const TestSigner maker = ca_.issue("Marrowind Inc.");
  auto server = start_server("app", "Quorvane.exe", &maker);
  ASSERT_TRUE(server);
  platform::PipeStream pipe(io_);
  // servers_ still holds the number of the server just started, so this is its pipe.
  ASSERT_THAT(platform::connect_pipe(pipe, R"(\\.\pipe\Peer-)" + std::to_string(servers_)), IsOk());
  EXPECT_THAT(verify_pipe_server(pipe, check(ServerPlacement::kBesideClient)), IsOk());
  // A pipe that was never connected has no server to ask about; the check must report that as an
  // error.
  platform::PipeStream closed(io_);
  auto r = verify_pipe_server(closed, check(ServerPlacement::kBesideClient));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(debug_text(r.error()), "WinApi(Error Win32(0x00000006))");
}

TEST_F(PipePeerTest, PassedVerdictIsKeptForThatServerOnlyAndConnectionChecksStillRun) {
  const TestSigner maker = ca_.issue("Marrowind Inc.");
  auto server = start_server("app", "Quorvane.exe", &maker);
  ASSERT_TRUE(server);
  EXPECT_EQ(check_connection(server->pipe), "ok");
  EXPECT_EQ(discovery_asked_, 1);
  EXPECT_NE(verdicts_.server(server->pid), nullptr);
  // The same server again: its verdict stands, so discovery is not asked,
  // even where its answer would now refuse the server.
  install_dirs_ = {(root_ / "other").string()};
  EXPECT_EQ(check_connection(server->pipe), "ok");
  EXPECT_EQ(discovery_asked_, 1);
  // The session is checked on every connection, and a refusal keeps not even
  // the process.
  auto own = platform::process_session_id(platform::current_process_id());
  ASSERT_THAT(own, IsOk());
  // Any session number other than this process's own will do, hence the plus one.
  ASSERT_TRUE(platform::assign_foreign_session(server->pid, *own + 1));
  EXPECT_EQ(check_connection(server->pipe), "ForeignSession");
  EXPECT_EQ(verdicts_.server(server->pid), nullptr);
  platform::clear_session_assignments();
  // The only placement kept is the one that was checked.
  auto socket = connect(server->pipe);
  // install_dirs_ still names the `other` folder, and this placement compares the server's folder
  // with that answer, so a server accepted beside the client is refused here.
  auto other_placement = verify_pipe_server(socket, check(ServerPlacement::kInstallFolder));
  ASSERT_FALSE(other_placement.has_value());
  EXPECT_EQ(debug_text(other_placement.error()), "InvalidPeerProcessPathLocation");

  // Another process from the same image is checked afresh, and a failure is
  // not kept: once discovery recovers, the same server passes.
  auto restarted = start_server("app", "Quorvane-BrowserSupport.exe", &maker);
  ASSERT_TRUE(restarted);
  install_error_ = "Win32(Error Win32(0x00000005))";
  EXPECT_EQ(check_connection(restarted->pipe), "Install(Win32(Error Win32(0x00000005)))");
  install_error_.reset();
  install_dirs_ = {(root_ / "app").string()};
  // Read after the failed check, which asked the lookup too. One more call on the next check shows
  // that the failure was not kept.
  const int asked = discovery_asked_;
  EXPECT_EQ(check_connection(restarted->pipe), "ok");
  EXPECT_EQ(discovery_asked_, asked + 1);
}

TEST_F(PipePeerTest, VerdictAheadIsReachedSilentlyForTheMakersIntactImageOnly) {
  TestCa stranger("Stranger Root");
  const TestSigner maker = ca_.issue("Marrowind Inc.");
  const TestSigner other = ca_.issue("Other Corp");
  const TestSigner untrusted = stranger.issue("Marrowind Inc.");
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;  // writes and signs the file
    bool passes;
  };
  // Makes a step that copies the server program and signs it. The signer is held by reference and
  // the extra ones by pointer, so all of them must outlive the table.
  const auto signed_by = [](const TestSigner& s, std::vector<const TestSigner*> extra = {}) {
    return [&s, extra](const fs::path& p) {
      fs::copy_file(QV_STANDIN_PIPE_SERVER, p);
      EXPECT_TRUE(s.sign_file_with(p.string(), extra));
    };
  };
  const Case cases[] = {
      {"signed by the maker", signed_by(maker), true},
      {"unsigned", [](const fs::path& p) { fs::copy_file(QV_STANDIN_PIPE_SERVER, p); }, false},
      {"another publisher", signed_by(other), false},
      {"untrusted chain", signed_by(untrusted), false},
      {"an untrusted second signer", signed_by(maker, {&untrusted}), false},
      {"altered after signing",
       [&](const fs::path& p) {
         signed_by(maker)(p);
         std::ofstream(p, std::ios::app) << '!';
       },
       false},
      {"missing", [](const fs::path&) {}, false},
  };
  // Set up before the loop, so the empty log at the end covers every refused row.
  qv::install_fixture::LogCapture capture;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A numbered folder per row, because copy_file() without an overwrite option fails on an
    // existing file.
    const fs::path exe = root_ / "ahead" / std::to_string(++n) / "Quorvane.exe";
    fs::create_directories(exe.parent_path());
    c.make(exe);
    auto verdict = verify_server_image_ahead(exe.string());
    ASSERT_EQ(verdict.has_value(), c.passes);
    if (!verdict) continue;
    auto file = platform::File::open_for_reading(exe.string());
    ASSERT_THAT(file, IsOk());
    // The stamp ties a verdict to one state of one file; it has to equal the file's own stamp for
    // the verdict to be used later.
    EXPECT_EQ(verdict->stamp, *file->stamp());
  }
  // Its failures are the connection's check's to report.
  EXPECT_THAT(capture.lines(), ::testing::IsEmpty());
}

TEST_F(PipePeerTest, VerdictAheadStandsInOnlyForTheUnchangedFileTheServerRuns) {
  const TestSigner maker = ca_.issue("Marrowind Inc.");
  const TestSigner other = ca_.issue("Other Corp");
  auto server = start_server("app", "Quorvane.exe", &maker);
  ASSERT_TRUE(server);
  const fs::path exe = root_ / "app" / "Quorvane.exe";
  auto ahead = verify_server_image_ahead(exe.string());
  ASSERT_TRUE(ahead);
  fs::create_directories(root_ / "copy");
  // Same bytes and an accepted signature, but another file: the verdict on it is a pass, yet it
  // says nothing about the image the server runs.
  fs::copy_file(exe, root_ / "copy" / "Quorvane.exe");
  ASSERT_TRUE(maker.sign_file((root_ / "copy" / "Quorvane.exe").string()));
  auto of_copy = verify_server_image_ahead((root_ / "copy" / "Quorvane.exe").string());
  ASSERT_TRUE(of_copy);
  // The image stays as it was; its signature is now another publisher's, so
  // only a verdict that stands in for the signature check lets it pass.
  ASSERT_TRUE(other.sign_file(exe.string()));

  struct Case {
    const char* what;
    // An empty function means that no verdict was asked for, while one returning nullopt means
    // that none was reached. Both fall back to the signature check.
    std::function<std::optional<MakerSignedFile>()> verdict;
    const char* expected;
  };
  const Case cases[] = {
      {"the verdict on its image", [&] { return ahead; }, "ok"},
      {"none reached", [] { return std::optional<MakerSignedFile>(); }, "FileNotSignedByMarrowind"},
      {"no verdict asked for", {}, "FileNotSignedByMarrowind"},
      {"a verdict on another file", [&] { return of_copy; }, "FileNotSignedByMarrowind"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ServerVerdicts fresh;  // nothing kept from another case
    auto socket = connect(server->pipe);
    PipeServerCheck checked = check(ServerPlacement::kBesideClient);
    checked.verdicts = &fresh;
    checked.image_verdict_ahead = c.verdict;
    auto r = verify_pipe_server(socket, checked);
    EXPECT_EQ(r ? "ok" : debug_text(r.error()), c.expected);
  }

  // Once the image's times change, the verdict on it no longer holds.
  fs::last_write_time(exe, fs::last_write_time(exe) + std::chrono::seconds(1));
  ServerVerdicts fresh;
  auto socket = connect(server->pipe);
  PipeServerCheck checked = check(ServerPlacement::kBesideClient);
  checked.verdicts = &fresh;
  checked.image_verdict_ahead = [&] { return ahead; };
  auto r = verify_pipe_server(socket, checked);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(debug_text(r.error()), "FileNotSignedByMarrowind");
}

TEST_F(PipePeerTest, ServerThatDoesNotHoldTheConnectionIsRefused) {
  // The impostor sets up the pipe, then runs the genuine signed image in the
  // process the pipe names, while a child of its own serves the connections:
  // keeping them, or writing its frames and hanging up before the check.
  const TestSigner maker = ca_.issue("Marrowind Inc.");
  const fs::path genuine = root_ / "app" / "Quorvane.exe";
  fs::copy_file(QV_STANDIN_PIPE_SERVER, genuine);
  ASSERT_TRUE(maker.sign_file(genuine.string()));
  struct Case {
    const char* mode;
    bool hung_up;
  };
  for (const Case& c : {Case{"--impostor", false}, Case{"--impostor-hangup", true}}) {
    SCOPED_TRACE(c.mode);
    // `hung_up` prints as 0 or 1, which gives each mode a pipe of its own.
    const std::string pipe = R"(\\.\pipe\Impostor-)" + std::to_string(c.hung_up);
    auto impostor = ChildProcess::spawn(QV_STANDIN_PIPE_SERVER, {c.mode, pipe, genuine.string()});
    ASSERT_TRUE(impostor);
    ASSERT_EQ(impostor->read_line(), "ready");
    auto socket = connect(pipe);
    auto named = platform::pipe_server_process_id(socket);
    ASSERT_THAT(named, IsOk());
    // The process id alone looks right: the pipe names the process started here, which by now runs
    // the signed image.
    EXPECT_EQ(*named, static_cast<std::uint32_t>(impostor->pid()));
    if (c.hung_up) {
      // The server end is gone, its greeting waiting unread.
      pollfd p{socket.native_handle(), POLLIN, 0};
      // The greeting can make poll() return before the hang-up is seen, so it is repeated until
      // POLLHUP shows. A failing poll() ends the loop too, and the assertion below then catches
      // it.
      while (::poll(&p, 1, -1) >= 0 && (p.revents & POLLHUP) == 0) {
      }
      ASSERT_NE(p.revents & POLLHUP, 0);
    }
    auto r = verify_pipe_server(socket, check(ServerPlacement::kBesideClient));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(debug_text(r.error()),
              "WinApi(Error Win32(0x00000005): the server process does not hold this connection)");
    // The image itself passed: only the connection check refused.
    EXPECT_THAT(verify_pipe_server_process(*named, *client_, discovery()), IsOk());
    impostor->close_stdin();
    EXPECT_EQ(impostor->wait(), 0);
  }
}

TEST_F(PipePeerTest, VerifiedPipeIsHandedOutOnlyOnceItsServerPassed) {
  const TestSigner maker = ca_.issue("Marrowind Inc.");
  auto genuine = start_server("app", "Quorvane.exe", &maker);
  ASSERT_TRUE(genuine);
  auto unsigned_server = start_server("app", "Quorvane-BrowserSupport.exe", nullptr);
  ASSERT_TRUE(unsigned_server);
  // One check serves all rows and both ways of connecting, so the blocking connection to the
  // genuine server can rest on the verdict kept by the first.
  const PipeServerCheck checked = check(ServerPlacement::kBesideClient);
  struct Case {
    std::string pipe;
    const char* expected;
  };
  // The last row has no server at all, so it fails while connecting, before there is a process to
  // check.
  const Case cases[] = {
      {genuine->pipe, "ok"},
      {unsigned_server->pipe, "UntrustedFileCertificate(WinApi(Error HRESULT(0x800B0100)))"},
      {R"(\\.\pipe\Nobody)", "Connect(Error Win32(0x00000002))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pipe);
    auto pipe = connect_verified_pipe(io_.get_executor(), c.pipe, checked);
    EXPECT_EQ(pipe ? "ok" : debug_text(pipe.error()), c.expected);
    auto blocking = connect_verified_blocking_pipe(c.pipe, checked);
    EXPECT_EQ(blocking ? "ok" : debug_text(blocking.error()), c.expected);
    if (!pipe) continue;
    // What the server wrote is there for the caller once it passed.
    std::string hello(6, '\0');
    // Reads exactly the 6 bytes of the greeting, which shows that the check took none of the
    // server's output from the pipe.
    asio::read(*pipe, asio::buffer(hello));
    EXPECT_EQ(hello, "hello\n");
  }
}

TEST_F(PipePeerTest, PackagedHostAcceptsServerOnItsSecondPackageVolume) {
  const std::string package = "Maker.Host_8.1.0.0_x64__pub";
  platform::InstalledPackage p;
  p.full_name = package;
  p.name = "Maker.Host";
  // The package is registered on the first volume only; the second is known just as a package
  // volume.
  p.installed_path = (root_ / "WindowsApps" / package).string();
  ASSERT_THAT(platform::install_package(p), IsOk());
  ASSERT_THAT(platform::add_package_volume({(root_ / "WindowsApps").string(), false}), IsOk());
  ASSERT_THAT(platform::add_package_volume({(root_ / "D" / "WindowsApps").string(), false}),
              IsOk());
  // The host runs from the first volume; its image is also on the second.
  for (const char* volume : {"WindowsApps", "D/WindowsApps"}) {
    fs::create_directories(root_ / volume / package / "app");
    fs::copy_file("/bin/cat", root_ / volume / package / "app" / "host");
  }
  auto host = ChildProcess::spawn((root_ / "WindowsApps" / package / "app" / "host").string(), {});
  ASSERT_TRUE(host);
  auto host_process =
      platform::ProcessHandle::open(host->pid(), platform::kProcessQueryLimitedInformation);
  ASSERT_THAT(host_process, IsOk());
  // Replaces the fixture's client, so verify() below judges the server against the packaged host.
  client_.emplace(std::move(*host_process));

  const TestSigner maker = ca_.issue("Marrowind Inc.");
  const std::string server_dir = "D/WindowsApps/" + package + "/app";
  // The install folder is the one on the second volume, so the server's location is right and only
  // its relation to the client's folder is in question.
  install_dirs_ = {(root_ / server_dir).string()};
  auto server = start_server(server_dir, "Quorvane.exe", &maker);
  ASSERT_TRUE(server);
  EXPECT_EQ(verify(*server), "ok");
}

TEST_F(PipePeerTest, RefusalsAreLogged) {
  const TestSigner maker = ca_.issue("Marrowind Inc.");
  auto elsewhere = start_server("elsewhere", "Quorvane.exe", &maker);
  auto other_name = start_server("app", "Other.exe", &maker);
  auto unsigned_server = start_server("app", "Quorvane.exe", nullptr);
  ASSERT_TRUE(elsewhere && other_name && unsigned_server);
  // Adds the last expected line: with updates off, a failed signature check is followed by a
  // warning about them.
  root_auto_update_ = false;
  // The servers are started before the capture begins, so it holds only what the three checks log.
  qv::install_fixture::LogCapture capture(log::Level::kWarn);
  verify(*elsewhere);
  verify(*other_name);
  verify(*unsigned_server);
  EXPECT_THAT(
      capture.lines(),
      ::testing::ElementsAre(
          "WARN peer and client process path 1 of 1 are not the same. peer process: " +
              (root_ / "elsewhere").string() + " client process: " + (root_ / "app").string(),
          "ERROR peer process file name Other.exe is not on the allow list",
          "ERROR failed to verify trusted file certificate: WinApi(Error HRESULT(0x800B0100))",
          "WARN automatic root certificate updates disabled, executable may be incorrectly "
          "identified as untrusted"));
}

TEST_F(PipePeerTest, ForeignSessionIsRefusedBeforeAnyCheck) {
  const TestSigner maker = ca_.issue("Marrowind Inc.");
  auto server = start_server("app", "Quorvane.exe", &maker);
  ASSERT_TRUE(server);
  auto own = platform::process_session_id(platform::current_process_id());
  ASSERT_THAT(own, IsOk());
  // The server is otherwise acceptable in signature, name and folder, so the session is the only
  // ground for refusing it.
  ASSERT_TRUE(platform::assign_foreign_session(server->pid, *own + 1));
  EXPECT_EQ(verify(*server), "ForeignSession");
}

TEST_F(PipePeerTest, InstallLocationRules) {
  const TestSigner maker = ca_.issue("Marrowind Inc.");
  auto server = start_server("app", "Quorvane.exe", &maker);
  ASSERT_TRUE(server);
  std::string app = (root_ / "app").string();
  std::string upper = app;
  // The cast to unsigned char matters because std::toupper() is undefined for negative values,
  // which a plain char can hold for bytes above 127.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  struct Case {
    const char* what;
    std::vector<std::string> dirs;
    std::optional<std::string> error;
    const char* expected;
  };
  // Folders are compared as text without regard to case, so even a trailing separator makes a
  // difference. Only the first entry is looked at: a list of `other` and then the right folder is
  // refused.
  const Case cases[] = {
      {"differs only in case", {upper}, {}, "ok"},
      {"only the first location counts",
       {(root_ / "other").string(), app},
       {},
       "InvalidPeerProcessPathLocation"},
      {"trailing separator", {app + "/"}, {}, "InvalidPeerProcessPathLocation"},
      {"nothing installed", {}, {}, "InstallLocationUnknown"},
      {"discovery failed",
       {},
       std::string("Win32(Error Win32(0x00000005))"),
       "Install(Win32(Error Win32(0x00000005)))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    install_dirs_ = c.dirs;
    // Set for every row, together with the folders, so that an error from one row does not carry
    // over to the next.
    install_error_ = c.error;
    EXPECT_EQ(verify(*server), c.expected);
  }
  // The root-update policy is only asked after a failed signature check.
  EXPECT_EQ(root_policy_asked_, 0);
  auto unsigned_server = start_server("app", "Quorvane-BrowserSupport.exe", nullptr);
  ASSERT_TRUE(unsigned_server);
  // The result is ignored here; the call is made only for the question that a failed signature
  // check puts to the policy.
  verify(*unsigned_server);
  EXPECT_EQ(root_policy_asked_, 1);
}

}  // namespace
}  // namespace qv::ipc
