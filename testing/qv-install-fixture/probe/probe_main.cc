// Test-only program: runs install discovery or the start-up chores from
// wherever a test placed it, and reports on standard output.
//
//   qv-install-probe kind|locations|msix-candidates|host-startup|mcp-startup|protect LOG_DIR LEVEL
//
// "protect" runs the protection twice, as a repeated call in one process would.
//
// Log lines go to LOG_DIR/probe_rCURRENT.log as "LEVEL message".
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "qv/install/discovery.h"
#include "qv/install/packages.h"
#include "qv/log/logger.h"
#include "qv/startup/housekeeping.h"
#include "qv/startup/protection.h"

namespace {

// Leaves out the time, so the same event gives the same text on every run and a test can compare
// whole lines.
void plain_line(fmt::memory_buffer& out, std::chrono::system_clock::time_point,
                const qv::log::Record& record) {
  fmt::format_to(std::back_inserter(out), "{} {}", qv::log::level_name(record.level),
                 record.message);
}

// The switch has no default, which lets a compiler warn when a new kind is added without a name
// here. The "?" covers a value outside the enumerators.
std::string_view kind_name(qv::install::InstallKind kind) {
  switch (kind) {
    case qv::install::InstallKind::kExe:
      return "EXE";
    case qv::install::InstallKind::kMsi:
      return "MSI";
    case qv::install::InstallKind::kMsix:
      return "MSIX";
  }
  return "?";
}

}  // namespace

constexpr const char* kUsage =
    "usage: qv-install-probe COMMAND LOG_DIR LEVEL\n"
    "       qv-install-probe --help\n"
    "COMMAND: kind, locations, msix-candidates, host-startup, mcp-startup or\n"
    "protect. Runs install discovery or a start-up chore from where it was\n"
    "placed, reports on standard output and logs to LOG_DIR at LEVEL.\n";

int main(int argc, char** argv) {
  // Help is honoured only as the sole argument; "--help x y" falls through to the option check
  // below and exits with 2.
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Comes before the count check, so a lone "-x" is reported as an unknown option, not as missing
  // arguments.
  if (argc > 1 && argv[1][0] == '-') {
    std::fprintf(stderr, "qv-install-probe: unknown option \"%s\"\n%s", argv[1], kUsage);
    return 2;
  }
  if (argc != 4) {
    std::fprintf(stderr, "qv-install-probe: a command, a log folder and a level are needed\n%s",
                 kUsage);
    return 2;
  }
  const std::string_view command = argv[1];
  constexpr std::string_view kCommands[] = {"kind",         "locations",   "msix-candidates",
                                            "host-startup", "mcp-startup", "protect"};
  // Checked before logging starts, so a mistyped command exits with 2 and leaves no log behind.
  if (std::find(std::begin(kCommands), std::end(kCommands), command) == std::end(kCommands)) {
    std::fprintf(stderr, "qv-install-probe: unknown command \"%s\"\n%s", argv[1], kUsage);
    return 2;
  }
  qv::log::LogConfig config;
  // The fixture's run_probe reads probe_rCURRENT.log, so a new base name has to be changed there
  // too.
  config.base_name = "probe";
  config.log_dir = std::filesystem::path(argv[2]);
  config.file_format = &plain_line;
  config.default_level =
      qv::log::level_from_setting(std::string_view(argv[3]), qv::log::Level::kInfo);
  // The handle stays in scope until main returns, so it outlives the command's work. Exit code 3
  // tells a logger failure from a usage error, which is 2.
  auto logger = qv::log::start_logger(config);
  if (!logger) return 3;

  if (command == "kind") {
    // A discovery error is printed in place of the kind and the exit code is still 0, so a test
    // has to look at the output line.
    auto kind = qv::install::installer_kind();
    std::printf("%s\n", kind ? std::string(kind_name(*kind)).c_str()
                             : qv::install::debug_text(kind.error()).c_str());
  } else if (command == "locations") {
    auto list = qv::install::app_install_locations();
    if (!list) {
      std::printf("error %s\n", qv::install::debug_text(list.error()).c_str());
    } else {
      for (const auto& r : *list) {
        std::string package = r.package ? " package=" + r.package->name : "";
        std::printf("%s %s %s managed=%s%s\n", std::string(kind_name(r.kind)).c_str(),
                    r.location.c_str(), qv::install::to_string(r.version).c_str(),
                    r.managed ? "true" : "false", package.c_str());
      }
      // Closes the list: an empty one prints just "end", while a failed one prints a single
      // "error" line without it.
      std::printf("end\n");
    }
  } else if (command == "msix-candidates") {
    for (const auto& c : qv::install::msix_install_candidates()) std::printf("%s\n", c.c_str());
    std::printf("end\n");
  } else if (command == "host-startup") {
    qv::startup::startup_housekeeping();
    // Printed only once the chore has returned, so its absence shows that the process ended early.
    std::printf("done\n");
  } else if (command == "mcp-startup") {
    // As the MCP server runs them.
    qv::startup::run_startup(
        {.msi_answers_only_when_logged = false, .look_up_install_location = true}, std::nullopt);
    std::printf("done\n");
  } else if (command == "protect") {
    // Twice, as a second start-up in the same process would.
    qv::startup::protect_process_memory();
    qv::startup::protect_process_memory();
    std::printf("done\n");
  } else {
    // Reached only when a command is listed in kCommands but has no branch above.
    return 2;
  }
  std::fflush(stdout);
  return 0;
}
