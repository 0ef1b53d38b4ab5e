// File: qv/stand_in/machine.h
//
// A machine on which the stand-in desktop application passes the checks that
// the desktop application's clients make of the process serving its pipes
// (test-only): the state directory trusts a throwaway test CA, and a copy of
// the stand-in, signed by the maker's certificate from that CA, sits in the
// application's install folder under the application's file name, with the
// uninstall entry and version an installation has; the machine reports a
// Windows 10 Pro version and edition, as a real one does.
//
//   auto exe = qv::stand_in::install_stand_in(dir);   // selects dir/machine, dir/pipes
//   ASSERT_TRUE(exe) << exe.error();
//   spawn(*exe, {"--script", script});
//
// The selection reaches child processes through the environment
// (qv/platform/emulation.h); the CA's private key is dropped once the copy is
// signed.
#pragma once

#include <filesystem>
#include <string>

#include "qv/result.h"

namespace qv::stand_in {

// Selects dir/machine as the state directory and dir/pipes as the pipe
// directory of this process, and installs and signs the stand-in there
// unless it already is. Returns the installed executable.
Result<std::string, std::string> install_stand_in(const std::filesystem::path& dir);

}  // namespace qv::stand_in
