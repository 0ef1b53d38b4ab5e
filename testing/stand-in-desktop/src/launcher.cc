#include "qv/stand_in/launcher.h"

#include <fstream>

namespace qv::stand_in {

std::string stand_in_desktop_path() { return QV_STAND_IN_DESKTOP_PATH; }

std::optional<StandInDesktop> StandInDesktop::start(const std::filesystem::path& dir,
                                                    const std::string& script) {
  const auto script_path = dir / "stand-in-script.json";
  {
    std::ofstream out(script_path, std::ios::trunc);
    out << script;
    if (!out) return std::nullopt;
  }
  auto child = qv::testing::ChildProcess::spawn(stand_in_desktop_path(), {"--script", script_path.string()});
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
