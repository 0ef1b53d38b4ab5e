// File: qv/platform/setup.h
//
// Where the emulated machine lives. The layer keeps machine state (registry
// hives, installer data, packages; in test builds also the code-signing trust
// anchors) in one state directory, and pipe sockets in one private pipe
// directory. A process takes both from the per-user defaults, found from the
// password database; a test selects them through this API before it starts.
// In builds configured with QV_TEST_MACHINE=ON (the test and demo scripts)
// child processes inherit them through the environment (QV_PLATFORM_STATE_DIR,
// QV_PLATFORM_PIPE_DIR), and the user's folders follow HOME and the XDG
// variables; a normal build ignores every one of those variables.
//
//   qv::platform::set_state_directory(tmp / "machine");
//   qv::platform::set_pipe_directory(tmp / "pipes");
//
// Nothing here turns a check off: a state directory only supplies data, and
// the pipe directory must still be private to the user.
#pragma once

#include <cstdint>
#include <filesystem>

namespace qv::platform {

// Selects the state directory for this process (and, through the
// environment, for the processes it starts).
void set_state_directory(const std::filesystem::path& dir);
// [test builds: QV_PLATFORM_STATE_DIR, else $XDG_STATE_HOME/quorvane/machine,
// else] ~/.local/state/quorvane/machine (the home folder of the password
// database; in test builds $HOME).
std::filesystem::path state_directory();

// Selects the directory that holds the pipe sockets (created 0700 when absent).
void set_pipe_directory(const std::filesystem::path& dir);
// [test builds: QV_PLATFORM_PIPE_DIR, else $XDG_RUNTIME_DIR/quorvane-pipes;
// normal builds: /run/user/<uid>/quorvane-pipes when that folder is the
// user's and private; else] /tmp/quorvane-pipes-<uid>.
std::filesystem::path pipe_directory();

// Makes the layer report `session` as the login session of process `pid`.
// Only a session other than this process's own is accepted, so a test can
// place a peer in a foreign session but never join a foreign one to ours.
// Returns false when `session` is this process's own session.
bool assign_foreign_session(std::uint32_t pid, std::uint32_t session);
void clear_session_assignments();

}  // namespace qv::platform
