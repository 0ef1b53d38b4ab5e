#include "qv/stand_in/launcher.h"

#include <cstdio>
#include <fstream>

#include "qv/platform/emulation.h"
#include "qv/stand_in/machine.h"

namespace qv::stand_in {

std::string stand_in_desktop_path() { return QV_STAND_IN_DESKTOP_PATH; }

std::optional<StandInDesktop> StandInDesktop::start(const std::filesystem::path& dir,
                                                    const std::string& script, Install install) {
  std::string program = stand_in_desktop_path();
  if (install == Install::kSigned) {
    auto installed = install_stand_in(dir);
    if (!installed) {
      std::fprintf(stderr, "stand-in desktop: %s\n", installed.error().c_str());
      return std::nullopt;
    }
    program = *installed;
  } else {
    platform::set_state_directory(dir / "machine");
    platform::set_pipe_directory(dir / "pipes");
  }
  const auto script_path = dir / "stand-in-script.json";
  {
    std::ofstream out(script_path, std::ios::trunc);
    out << script;
    if (!out) return std::nullopt;
  }
  auto child = qv::test_child::ChildProcess::spawn(program, {"--script", script_path.string()});
  if (!child) return std::nullopt;
  if (child->read_line() != "ready") return std::nullopt;
  return StandInDesktop(std::move(*child));
}

StandInDesktop::~StandInDesktop() {
  if (child_.pid() <= 0) return;  // moved from
  child_.close_stdin();
  child_.wait();
}

}  // namespace qv::stand_in
