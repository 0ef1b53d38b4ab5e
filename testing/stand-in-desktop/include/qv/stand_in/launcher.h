// File: qv/stand_in/launcher.h
//
// Starts the stand-in desktop application for a test (test-only) and waits
// for its own report that every scripted pipe listens. It runs installed and
// signed on the machine folder `dir` (qv/stand_in/machine.h), whose state
// and pipe directories this process then uses too; or, to be refused by the
// peer checks, unsigned from the build tree.
//
//   auto app = qv::stand_in::StandInDesktop::start(dir, R"({"sdk":{"rules":[
//       {"answer":{"echo":true}}]}})");
//   ASSERT_TRUE(app);
//   ... exchanges over the SDK pipe ...
//   // dropping `app` closes its standard input, which ends it
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "qv/test_child/child_process.h"

namespace qv::stand_in {

// The built stand-in program.
std::string stand_in_desktop_path();

class StandInDesktop {
 public:
  enum class Install { kSigned, kUnsignedBuildTree };

  // Writes `script` into `dir`, starts the program on it and waits for
  // "ready"; nullopt when it could not start or ended before being ready.
  static std::optional<StandInDesktop> start(const std::filesystem::path& dir,
                                             const std::string& script,
                                             Install install = Install::kSigned);
  StandInDesktop(StandInDesktop&&) noexcept = default;
  ~StandInDesktop();

  pid_t pid() const { return child_.pid(); }

 private:
  explicit StandInDesktop(qv::test_child::ChildProcess child) : child_(std::move(child)) {}
  qv::test_child::ChildProcess child_;
};

}  // namespace qv::stand_in
