/*
 * Runs the logger on temporary folders and checks the files it leaves, the records it hands on and
 * the ways it ends a process. A typical test starts a logger, logs through the macros and reads
 * the file back with times and numbers normalized, so whole lines can be compared. The handle
 * keeps the logger running and a second start fails meanwhile, so many tests hold it in an inner
 * block and look at the folder afterwards. Tests that kill or limit the process run that part in a
 * death test's child. Crash-report and panic-hook settings are global and are reset by the tests
 * that change them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <source_location>
#include <stdexcept>
#include <string>
#include <thread>

#include "qv/log/crash_report.h"
#include "qv/log/logger.h"
#include "qv/log/redact.h"
#include "qv/testing/matchers.h"
#include "qv/testing/scoped_env.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qv::log::Level;
using qv::log::testing::read_file;
using qv::log::testing::TempDir;
using qv::log::testing::write_file;
using ::testing::Not;

using qv::testing::ScopedEnv;

// The other settings keep their defaults, so each test states only what it depends on.
qv::log::LogConfig config_in(const fs::path& dir) {
  qv::log::LogConfig config;
  config.log_dir = dir;
  return config;
}

// A last line without its line end is reported as a failure, since it would mean a half-written
// record. ADD_FAILURE is used because the ASSERT macros cannot stand in a function that returns a
// value.
std::vector<std::string> lines_of(const fs::path& p) {
  std::vector<std::string> lines;
  std::string text = read_file(p);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) {
      ADD_FAILURE() << "unterminated line in " << p;
      break;
    }
    lines.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return lines;
}

// The line with its time, thread numbers and line numbers replaced by
// <time>, n and N, once the time field has been checked.
std::string normalized(const std::string& line) {
  // "d" stands for a digit and any other character for itself. The 6 used below is the width of
  // the padded level and its space, as in "INFO  ".
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd.ddd+00:00";
  // Problems come back as text, so the caller's comparison fails and shows the offending line.
  if (line.size() < 6 + kShape.size()) return "short line: " + line;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const char c = line[6 + i];
    if (kShape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(c)) : c != kShape[i]) {
      return "bad time: " + line;
    }
  }
  // For example "INFO  2026-03-01T08:05:09.042+00:00 ThreadId(12) [QV:a.cc:787] m" becomes "INFO
  // <time> ThreadId(n) [QV:a.cc:N] m".
  std::string out = line.substr(0, 6) + "<time>";
  std::string rest = line.substr(6 + kShape.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    out.push_back(rest[i]);
    const bool after_id = out.ends_with("ThreadId(");
    // Only a colon directly before a digit counts, so "QV:" and "opening: Kind" stay as they are.
    // A message holding ":5" would be changed too.
    const bool after_colon = rest[i] == ':' && i + 1 < rest.size() &&
                             std::isdigit(static_cast<unsigned char>(rest[i + 1]));
    if (after_id || after_colon) {
      std::size_t j = i + 1;
      while (j < rest.size() && std::isdigit(static_cast<unsigned char>(rest[j]))) ++j;
      if (j > i + 1) {
        out.push_back(after_id ? 'n' : 'N');
        // Stops on the last digit, because the loop's own step moves past it.
        i = j - 1;
      }
    }
  }
  return out;
}

std::vector<std::string> normalized_lines(const fs::path& p) {
  std::vector<std::string> lines = lines_of(p);
  for (auto& line : lines) line = normalized(line);
  return lines;
}

// The target of a line logged from this file, its line number as normalized.
constexpr std::string_view kHere = "[QV:foundation\\qv-log\\tests\\logger_test.cc:N] ";

// A line logged from this file on the main thread, as normalized.
std::string from_main(std::string_view level, std::string_view message) {
  return std::string(level) + "<time> main(ThreadId(n)) " + std::string(kHere) +
         std::string(message);
}

// Counts how often it is formatted.
struct Probe {
  mutable int* count;
};

}  // namespace

// Stands outside the unnamed namespace, as a specialization of fmt::formatter must. Each
// formatting adds one to the test's counter, so a count of 0 proves that a record was dropped
// before its arguments were formatted.
template <>
struct fmt::formatter<Probe> : fmt::formatter<std::string_view> {
  auto format(const Probe& p, fmt::format_context& ctx) const {
    ++*p.count;
    return fmt::formatter<std::string_view>::format("probe", ctx);
  }
};

namespace {

TEST(Logger, WritesAdmittedRecordsAsLinesAndFormatsNothingElse) {
  // Removes any level set in the shell that runs the tests, since the test expects the default.
  ScopedEnv level("QV_LOG_LEVEL", nullptr);
  TempDir dir;
  int formatted = 0;
  // No logger runs yet, so this must neither write nor format.
  QV_LOG_ERROR("before start {}", Probe{&formatted});
  {
    auto handle = qv::log::start_logger(config_in(dir.path()));
    ASSERT_THAT(handle, qv::testing::IsOk());
    EXPECT_EQ(qv::log::max_level(), Level::kInfo);
    // A second start fails while the first handle is held, and the first logger goes on unharmed,
    // as the lines after it show.
    EXPECT_THAT(qv::log::start_logger(config_in(dir.path())),
                qv::testing::ErrorIs(::testing::Field(&qv::log::StartFailure::kind,
                                                      qv::log::StartFailure::Kind::kStartFailed)));

    QV_LOG_INFO("hello {}", 42);
    QV_LOG_DEBUG("hidden {}", Probe{&formatted});
    // Joined at once, so that the order of the lines in the file is fixed. A worker without a name
    // is shown by its number alone.
    std::thread([] { QV_LOG_WARN("from a worker"); }).join();
    std::thread([] {
      qv::log::set_thread_name("named");
      QV_LOG_ERROR("from a named thread");
    }).join();
    // The context text goes before the error, separated by a colon.
    qv::log::log_error_at(Level::kError, qv::IoError::from_kind(qv::IoErrorKind::kNotFound),
                          "opening");
    ASSERT_EQ(handle->current_file(), dir.path() / "Quorvane_rCURRENT.log");
  }
  // Releasing the handle turns logging off again, so the line below goes nowhere.
  EXPECT_EQ(qv::log::max_level(), Level::kOff);
  // Neither the record before the start nor the one below the level had its argument formatted.
  EXPECT_EQ(formatted, 0);
  QV_LOG_ERROR("after release");

  const auto lines = lines_of(dir.path() / "Quorvane_rCURRENT.log");
  // Info, worker, named thread and error. The debug line and the two records outside the block are
  // missing.
  ASSERT_EQ(lines.size(), 4u);
  const std::string src(kHere);
  EXPECT_EQ(normalized(lines[0]), from_main("INFO  ", "hello 42"));
  EXPECT_EQ(normalized(lines[1]), "WARN  <time> ThreadId(n) " + src + "from a worker");
  EXPECT_EQ(normalized(lines[2]), "ERROR <time> named(ThreadId(n)) " + src + "from a named thread");
  EXPECT_EQ(normalized(lines[3]), from_main("ERROR ", "opening: Kind(NotFound)"));
}

TEST(Logger, LevelComesFromTheEnvironment) {
  // The mixed case shows that the variable is read without regard to case.
  ScopedEnv level("QV_LOG_LEVEL", "Debug");
  TempDir dir;
  {
    auto handle = qv::log::start_logger(config_in(dir.path()));
    ASSERT_THAT(handle, qv::testing::IsOk());
    QV_LOG_DEBUG("shown");
    QV_LOG_TRACE("not shown");
  }
  const auto lines = lines_of(dir.path() / "Quorvane_rCURRENT.log");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(normalized(lines[0]), from_main("DEBUG ", "shown"));
}

TEST(Logger, EachStartBeginsANewCurrentFileAndNumbersContinue) {
  TempDir dir;
  // The next free number is 8. The file of another program has a higher number but must not
  // influence the count.
  write_file(dir.path() / "Quorvane_r00007.log", "older run\n");
  write_file(dir.path() / "Other_r00020.log", "another program\n");
  {
    auto handle = qv::log::start_logger(config_in(dir.path()));
    ASSERT_THAT(handle, qv::testing::IsOk());
    QV_LOG_ERROR("first run");
  }
  {
    // This start renames the first run's current file to number 8 and opens an empty one, although
    // the size limit was not reached.
    auto handle = qv::log::start_logger(config_in(dir.path()));
    ASSERT_THAT(handle, qv::testing::IsOk());
  }
  const auto first = lines_of(dir.path() / "Quorvane_r00008.log");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(normalized(first[0]), from_main("ERROR ", "first run"));
  EXPECT_EQ(read_file(dir.path() / "Quorvane_rCURRENT.log"), "");
  EXPECT_EQ(read_file(dir.path() / "Quorvane_r00007.log"), "older run\n");
}

// A start rotates the last run's file like a full one does, so a program
// started for every connection keeps no more files than one that fills them.
TEST(Logger, EachStartKeepsOnlyTheNewestRotatedFiles) {
  TempDir dir;
  // Numbers 0 to 4 exist and the last run's file becomes 5. Keeping three leaves 3, 4 and 5, and
  // the other program's file does not count.
  for (int i = 0; i < 5; ++i) write_file(dir.path() / fmt::format("Quorvane_r{:05}.log", i), "x\n");
  write_file(dir.path() / "Quorvane_rCURRENT.log", "last run\n");
  write_file(dir.path() / "Other_r00000.log", "another program\n");
  auto config = config_in(dir.path());
  config.keep_rotated_files = 3;
  {
    auto handle = qv::log::start_logger(config);
    ASSERT_THAT(handle, qv::testing::IsOk());
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_THAT(names, ::testing::ElementsAre("Other_r00000.log", "Quorvane_r00003.log",
                                            "Quorvane_r00004.log", "Quorvane_r00005.log",
                                            "Quorvane_rCURRENT.log"));
  // The content shows that the current file was renamed, not replaced by an empty one.
  EXPECT_EQ(read_file(dir.path() / "Quorvane_r00005.log"), "last run\n");
}

TEST(Logger, RotatesPastTheSizeAndKeepsTheNewestFiles) {
  TempDir dir;
  auto config = config_in(dir.path());
  config.rotate_after_bytes = 300;
  config.keep_rotated_files = 2;
  {
    auto handle = qv::log::start_logger(config);
    ASSERT_THAT(handle, qv::testing::IsOk());
    for (int i = 0; i < 40; ++i) QV_LOG_ERROR("line {:03}", i);
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
  // The five-digit numbers make the order of names the order of age, with the current file last.
  // The checks below rely on this when they join the files.
  std::sort(names.begin(), names.end());
  // About 110 bytes a line: three lines to a file, so there were more than two rotations.
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[2], "Quorvane_rCURRENT.log");
  const int first = std::stoi(names[0].substr(10, 5));
  // Number 0 is gone, so old files really were removed, and the two that remain must follow each
  // other.
  EXPECT_GT(first, 0);
  EXPECT_EQ(names[1], fmt::format("Quorvane_r{:05}.log", first + 1));
  std::vector<std::string> all;
  for (const auto& name : names) {
    const auto lines = lines_of(dir.path() / name);
    // The line that crosses the limit still goes whole into the old file, so a file may exceed 300
    // bytes by at most its last line and line end.
    EXPECT_LE(fs::file_size(dir.path() / name), 300 + lines.back().size() + 1) << name;
    all.insert(all.end(), lines.begin(), lines.end());
  }
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(normalized(all.back()), from_main("ERROR ", "line 039"));
  for (std::size_t i = 1; i < all.size(); ++i) {
    // The last three characters of a line are its counter. A step of exactly one, also from one
    // file to the next, shows that rotation neither loses nor repeats a line.
    EXPECT_EQ(std::stoi(all[i].substr(all[i].size() - 3)),
              std::stoi(all[i - 1].substr(all[i - 1].size() - 3)) + 1);
  }
}

TEST(Logger, LinesFromManyThreadsArriveWholeAndFlushWritesThemAll) {
  TempDir dir;
  auto handle = qv::log::start_logger(config_in(dir.path()));
  ASSERT_THAT(handle, qv::testing::IsOk());
  constexpr int kThreads = 4;
  constexpr int kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i)
        QV_LOG_INFO("thread {} line {} {}", t, i, std::string(40, 'x'));
    });
  }
  // After the joins every log call has returned, so the count of lines below is exact.
  for (auto& th : threads) th.join();
  qv::log::flush();  // while the logger still runs

  const auto lines = lines_of(dir.path() / "Quorvane_rCURRENT.log");
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  // Holds the line number expected next from each thread. Lines of different threads may mix in
  // any order, but those of one thread may not.
  std::vector<int> next(kThreads, 0);
  for (const std::string& line : lines) {
    int t = -1, i = -1;
    const auto at = line.find("] thread ");
    ASSERT_NE(at, std::string::npos) << line;
    // Scanning starts behind the target, so that the digits of the thread label and of the line
    // number are not read by mistake.
    ASSERT_EQ(std::sscanf(line.c_str() + at, "] thread %d line %d", &t, &i), 2) << line;
    // Must stop the test on failure, because t is used as an index just below.
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    EXPECT_EQ(i, next[t]++) << line;  // each thread's lines in order
    // Comparing the whole line shows that no two threads wrote into each other's text.
    EXPECT_EQ(normalized(line),
              "INFO  <time> ThreadId(n) " + std::string(kHere) +
                  fmt::format("thread {} line {} {}", t, i, std::string(40, 'x')));
  }
}

TEST(Logger, CustomWriterTakesTheLinesInsteadOfAFile) {
  // The configuration holds only a pointer to the writer, so the writer is declared outside the
  // block and outlives the handle.
  struct Collect : qv::log::LineWriter {
    // Copies the text, because the view need not stay valid after the call.
    void write_line(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
  } writer;
  TempDir dir;
  auto config = config_in(dir.path());
  config.custom_writer = &writer;
  {
    auto handle = qv::log::start_logger(config);
    ASSERT_THAT(handle, qv::testing::IsOk());
    QV_LOG_WARN("to the writer");
  }
  ASSERT_EQ(writer.lines.size(), 1u);
  // The writer receives the line with its line end, unlike the lines that lines_of returns.
  EXPECT_EQ(normalized(writer.lines[0]), from_main("WARN  ", "to the writer\n"));
  EXPECT_FALSE(fs::exists(dir.path() / "Quorvane_rCURRENT.log"));
}

// The reason a start fails with, for a log folder that cannot be opened.
std::string unopenable(const fs::path& folder, std::string_view error) {
  return "log file in " + folder.string() + " cannot be opened: " + std::string(error);
}

// `text` as an extended regular expression that matches only itself.
std::string literally(std::string_view text) {
  // "(os error 20)" becomes "\(os error 20\)". Unescaped, the brackets would form a group and not
  // match the brackets in the output.
  std::string out;
  for (char c : text) {
    if (std::string_view(".[]{}()\\*+?^$|").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

TEST(Logger, UnusableFolderFailsTheStart) {
  TempDir dir;
  // A regular file in the place of a parent folder makes creation fail for every user, even root,
  // which a folder without write permission would not.
  write_file(dir.path() / "plain-file", "x");
  const fs::path folder = dir.path() / "plain-file" / "logs";
  EXPECT_THAT(
      qv::log::start_logger(config_in(folder)),
      qv::testing::ErrorIs(::testing::AllOf(
          ::testing::Field(&qv::log::StartFailure::kind, qv::log::StartFailure::Kind::kStartFailed),
          ::testing::Field(&qv::log::StartFailure::reason,
                           unopenable(folder, "Not a directory (os error 20)")))));
  // No logger was left running: the next start may take the folder.
  auto handle = qv::log::start_logger(config_in(dir.path() / "logs"));
  EXPECT_THAT(handle, qv::testing::IsOk());
}

TEST(LoggerDeathTest, InitLoggerStopsTheProgramWhenTheFolderCannotBeCreated) {
  TempDir dir;
  write_file(dir.path() / "plain-file", "x");
  const fs::path folder = dir.path() / "plain-file" / "logs";
  // The anchors at both ends demand that the message and its line end are all the process prints
  // to its error output.
  EXPECT_DEATH(qv::log::init_logger(config_in(folder)),
               "^" +
                   literally("panic: Failed to start logger: " +
                             unopenable(folder, "Not a directory (os error 20)")) +
                   "\n$");
}

// A user clearing the log folder while a program runs loses none of the
// lines logged afterwards: the next line makes the folder and its current
// file again, as a rotation would open a new one.
TEST(Logger, LogFolderOrFileRemovedWhileRunningIsMadeAgainByTheNextLine) {
  TempDir dir;
  // Two levels that do not exist yet, so both the start and the later line have to create the
  // parent as well.
  const fs::path folder = dir.path() / "Quorvane" / "logs";
  auto handle = qv::log::start_logger(config_in(folder));
  ASSERT_THAT(handle, qv::testing::IsOk());
  const fs::path current = folder / "Quorvane_rCURRENT.log";
  QV_LOG_WARN("before");
  // Takes the parent folder too, while the logger still has its file open. On POSIX a write to
  // that open file would succeed and be lost with it.
  fs::remove_all(dir.path() / "Quorvane");
  QV_LOG_WARN("after the folder went");
  EXPECT_THAT(normalized_lines(current),
              ::testing::ElementsAre(from_main("WARN  ", "after the folder went")));
  // The folder made again has mode 0700, open to its owner only.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  // This time only the file goes and the folder stays.
  fs::remove(current);
  QV_LOG_WARN("after the file went");
  // Has to land in the same file as the line before: the file is made again once, not for each
  // line.
  QV_LOG_WARN("and on");
  EXPECT_THAT(normalized_lines(current),
              ::testing::ElementsAre(from_main("WARN  ", "after the file went"),
                                     from_main("WARN  ", "and on")));
  EXPECT_EQ(handle->current_file(), current);
}

// Made again, the folder is still reached without following a link: a
// link put in its place is neither followed nor written through.
TEST(Logger, LogFolderReplacedByALinkWhileRunningIsNotWrittenThrough) {
  TempDir dir;
  TempDir outside;
  const fs::path folder = dir.path() / "logs";
  auto handle = qv::log::start_logger(config_in(folder));
  ASSERT_THAT(handle, qv::testing::IsOk());
  QV_LOG_WARN("before");
  // The folder is swapped for a link between two log calls, so only the next line can notice the
  // change.
  fs::remove_all(folder);
  fs::create_directory_symlink(outside.path(), folder);
  // This line must be lost rather than end up in the folder the link points to.
  QV_LOG_WARN("nowhere");
  EXPECT_TRUE(fs::is_empty(outside.path()));
  // While no file is open there is no current path to report.
  EXPECT_EQ(handle->current_file(), std::nullopt);
  // Once the link is gone, the next line makes the folder.
  fs::remove(folder);
  QV_LOG_WARN("back");
  // Logging recovers by itself, and the line lost in between is not written later.
  EXPECT_THAT(normalized_lines(folder / "Quorvane_rCURRENT.log"),
              ::testing::ElementsAre(from_main("WARN  ", "back")));
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

TEST(Logger, StartRemovesOldLogFilesAndCountsThem) {
  TempDir dir;
  for (const char* name : {"a.log", "b.log"}) {
    write_file(dir.path() / name, "old\n");
    // Set after the write, which would put the time back to now. 20 days is past the age at which
    // a start removes log files.
    fs::last_write_time(dir.path() / name,
                        fs::file_time_type::clock::now() - std::chrono::hours(24 * 20));
  }
  {
    auto handle = qv::log::start_logger(config_in(dir.path()));
    ASSERT_THAT(handle, qv::testing::IsOk());
  }
  const auto lines = lines_of(dir.path() / "Quorvane_rCURRENT.log");
  ASSERT_EQ(lines.size(), 1u);
  // The start itself logs the count, as one record from logger.cc, after opening the new file, so
  // it is the first line there.
  EXPECT_EQ(
      normalized(lines[0]),
      "INFO  <time> main(ThreadId(n)) [QV:foundation\\qv-log\\src\\logger.cc:N] Removed 2 old "
      "log files");
  EXPECT_FALSE(fs::exists(dir.path() / "a.log"));
}

TEST(Logger, NoLogFolderMeansTheCurrentDirectoryAndNoRemoval) {
  TempDir dir;
  // The current directory belongs to the whole process, so it is saved here and put back before
  // the checks for the sake of later tests.
  const fs::path old_cwd = fs::current_path();
  fs::current_path(dir.path());
  // Relative names now lead into the temporary folder, where the logger is expected to put its
  // file too.
  write_file("old.log", "old\n");
  fs::last_write_time("old.log", fs::file_time_type::clock::now() - std::chrono::hours(24 * 20));
  {
    qv::log::LogConfig config;
    auto handle = qv::log::start_logger(config);
    ASSERT_THAT(handle, qv::testing::IsOk());
    QV_LOG_INFO("here");
  }
  fs::current_path(old_cwd);
  // The file is as old as those the previous test sees removed, so only the missing folder setting
  // can have kept it.
  EXPECT_TRUE(fs::exists(dir.path() / "old.log"));
  EXPECT_EQ(normalized(read_file(dir.path() / "Quorvane_rCURRENT.log")),
            from_main("INFO  ", "here\n"));
}

TEST(Logger, EachLineIsInTheFileWhenTheCallReturnsAndNoneIsDropped) {
  TempDir dir;
  auto config = config_in(dir.path());
  config.rotate_after_bytes = std::uint64_t{1} << 40;  // one file holds everything
  auto handle = qv::log::start_logger(config);
  ASSERT_THAT(handle, qv::testing::IsOk());
  const fs::path file = dir.path() / "Quorvane_rCURRENT.log";
  QV_LOG_INFO("first");
  // The handle is still held, so no shutdown can have written the line: the log call did.
  EXPECT_EQ(normalized(read_file(file)), from_main("INFO  ", "first\n"));  // no flush, no wait
  // A burst far larger than any in-memory queue would hold.
  constexpr int kLines = 3'000;
  // 3,000 lines of about 4,000 bytes make some 12 MB, far below the rotation limit of 2 to the
  // power of 40 bytes.
  const std::string payload(4'000, 'p');
  for (int i = 0; i < kLines; ++i) QV_LOG_INFO("{} {}", i, payload);
  // The extra one is the line "first".
  EXPECT_EQ(lines_of(file).size(), static_cast<std::size_t>(kLines + 1));
}

TEST(LoggerDeathTest, AProcessKilledRightAfterLoggingKeepsEveryLine) {
  TempDir dir;
  constexpr int kLines = 5'000;
  auto config = config_in(dir.path());
  config.rotate_after_bytes = std::uint64_t{1} << 40;
  // SIGKILL cannot be caught, so no destructor or exit handler runs in the child. What the parent
  // then finds in the file was written by the log calls themselves.
  EXPECT_EXIT(
      {
        auto handle = qv::log::start_logger(config);
        for (int i = 0; i < kLines; ++i) QV_LOG_INFO("line {} {}", i, std::string(100, 'k'));
        std::raise(SIGKILL);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  EXPECT_EQ(lines_of(dir.path() / "Quorvane_rCURRENT.log").size(),
            static_cast<std::size_t>(kLines));
}

TEST(LoggerDeathTest, TheFileSizeLimitStopsTheFileNotTheProgram) {
  TempDir dir;
  constexpr rlim_t kLimit = 64 * 1024;
  // Meant for the death test's child only: a lowered hard limit cannot be raised again by an
  // ordinary process and would also restrict the tests that follow.
  const auto log_past_the_limit = [&] {
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = kLimit;
    // A separate exit code, so a limit that could not be set is not mistaken for success.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
    auto handle = qv::log::start_logger(config_in(dir.path()));
    // 2,000 lines of more than 100 bytes come to over 200,000 bytes, well past the 65,536 allowed.
    for (int i = 0; i < 2'000; ++i) QV_LOG_INFO("line {} {}", i, std::string(100, 'f'));
    // Reached only if logging survives the limit. It ends the child at once, without running
    // destructors.
    std::_Exit(0);
  };
  // By default, writing past the limit raises SIGXFSZ, which ends the process. Exit code 0 shows
  // that this did not happen, and the text that the failure was reported on the error output.
  EXPECT_EXIT(log_past_the_limit(), ::testing::ExitedWithCode(0), "cannot be written");
  // The file is filled to the last byte, so the line that no longer fits is cut at the limit.
  EXPECT_EQ(fs::file_size(dir.path() / "Quorvane_rCURRENT.log"), kLimit);
}

// Old log files elsewhere survive every way of pointing the log folder there.
TEST(Logger, LogFolderReachedThroughALinkOrNotOursIsRefused) {
  TempDir dir;
  TempDir outside;
  fs::create_directories(outside.path() / "logs");
  // The mode is set separately afterwards, because the umask would take bits away from a mode
  // given at creation.
  fs::create_directories(dir.path() / "open");
  ::chmod((dir.path() / "open").c_str(), 0777);
  // One link is the log folder itself and the next is a folder above it: checking only the last
  // part of the path would miss the second.
  fs::create_directory_symlink(outside.path() / "logs", dir.path() / "link");
  fs::create_directory_symlink(outside.path(), dir.path() / "parent-link");
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 20);
  // Old enough to be removed if a folder were accepted, so their survival proves the refusal.
  for (const fs::path& folder : {outside.path() / "logs", dir.path() / "open"}) {
    write_file(folder / "old.log", "old\n");
    fs::last_write_time(folder / "old.log", old);
  }
  struct Case {
    fs::path folder;
    qv::IoErrorKind kind;
    const char* error;
  };
  const Case kCases[] = {
      {dir.path() / "link", qv::IoErrorKind::kFilesystemLoop,
       "Too many levels of symbolic links (os error 40)"},
      {dir.path() / "parent-link" / "logs", qv::IoErrorKind::kFilesystemLoop,
       "Too many levels of symbolic links (os error 40)"},
      // Writable by others.
      {dir.path() / "open", qv::IoErrorKind::kPermissionDenied, "Permission denied (os error 13)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.folder);
    // The removal is called directly as well as through a start, since each has to refuse the
    // folder by itself.
    EXPECT_THAT(qv::log::remove_old_log_files(c.folder, std::chrono::system_clock::now()),
                qv::testing::ErrorIs(::testing::Property(&qv::IoError::kind, c.kind)));
    EXPECT_THAT(qv::log::start_logger(config_in(c.folder)),
                qv::testing::ErrorIs(::testing::Field(&qv::log::StartFailure::reason,
                                                      unopenable(c.folder, c.error))));
    // The failed start left no logger running, so this must not create a file in either folder.
    QV_LOG_ERROR("goes nowhere");
  }
  EXPECT_TRUE(fs::exists(outside.path() / "logs" / "old.log"));
  EXPECT_TRUE(fs::exists(dir.path() / "open" / "old.log"));
  EXPECT_FALSE(fs::exists(outside.path() / "logs" / "Quorvane_rCURRENT.log"));
  EXPECT_FALSE(fs::exists(dir.path() / "open" / "Quorvane_rCURRENT.log"));
}

// Writes down each call as one string in the order of arrival, such as "event:e2
// qv_always_send=true", so one comparison covers kind, message, tags and order.
class RecordingClient : public qv::log::CrashReportClient {
 public:
  void add_breadcrumb(const qv::log::Record& r) override {
    seen.push_back("crumb:" + std::string(r.message));
  }
  void capture_event(const qv::log::Record& r, std::span<const qv::log::CrashTag> tags) override {
    std::string s = "event:" + std::string(r.message);
    for (const auto& [k, v] : tags) s += fmt::format(" {}={}", k, v);
    seen.push_back(s);
  }
  std::vector<std::string> seen;
};

TEST(CrashReportBridge, ForwardsByLevelOnlyWhileSwitchedOn) {
  // The variable can forbid crash reports, as the last checks show, and then nothing would be
  // forwarded.
  if (qv::log::unredact_logs_setting().has_value()) GTEST_SKIP() << "QV_UNREDACT_LOGS is set";
  RecordingClient client;
  // The client is a local object, so it has to be unregistered again before the test ends.
  qv::log::set_crash_report_client(&client);
  EXPECT_FALSE(qv::log::crash_reports_enabled());
  QV_LOG_ERROR("while off");

  // Only errors reach the file, which lets the test show that forwarding does not depend on the
  // file's level.
  ScopedEnv level("QV_LOG_LEVEL", "error");
  TempDir dir;
  auto handle = qv::log::start_logger(config_in(dir.path()));
  ASSERT_THAT(handle, qv::testing::IsOk());
  qv::log::set_crash_reports_enabled(true);
  QV_LOG_ERROR("e1");
  QV_LOG_WARN("w1");
  QV_LOG_INFO("i1");  // below the file's level, still a breadcrumb
  // Debug records are not forwarded at all, so this one is missing from the expected list.
  QV_LOG_DEBUG("d1");
  // Errors become events and carry the extra tag. The warning after it stays a plain breadcrumb,
  // which has no tags.
  qv::log::log_record_always_send(QV_LOG_TARGET(), Level::kError, "e2");
  qv::log::log_record_always_send(QV_LOG_TARGET(), Level::kWarn, "w2");
  // From here on nothing may arrive, so "while off" and "off again" are both missing below.
  qv::log::set_crash_reports_enabled(false);
  qv::log::set_crash_report_client(nullptr);
  QV_LOG_ERROR("off again");

  EXPECT_THAT(client.seen, ::testing::ElementsAre("event:e1", "crumb:w1", "crumb:i1",
                                                  "event:e2 qv_always_send=true", "crumb:w2"));
  EXPECT_THAT(qv::log::setting_allows_crash_reports(std::nullopt), true);
  EXPECT_THAT(qv::log::setting_allows_crash_reports("none"), true);
  // Only an unset variable or exactly "none" allows reports. "None" shows that case matters and
  // the empty value that set but empty is not the same as unset.
  for (std::string_view v : {"all", "io", "json", "", "None"}) {
    SCOPED_TRACE(v);
    EXPECT_FALSE(qv::log::setting_allows_crash_reports(v));
  }
}

TEST(LogAndPanicDeathTest, EndsTheProcessEvenWithLoggingOff) {
  EXPECT_DEATH(qv::log::log_and_panic("boom"), "panic: boom");
}

// What the panic hook was last told.
struct SeenPanic {
  std::string message, file, thread;
  unsigned line = 0;
  std::uint64_t number = 0;
};
// Global because the hook receives nothing but the panic. It is written on the task's thread and
// read after the join, so it needs no lock.
SeenPanic g_seen;
void remember_panic(const qv::log::PanicInfo& p) {
  // Keeps copies of the texts, because they are read after the thread that panicked has ended.
  g_seen = {std::string(p.message), p.location.file_name(), std::string(p.thread_name),
            p.location.line(), p.thread_number};
}

// A panic or an exception inside a task ends the task, not the process, and
// the hook is told the thread and the place.
TEST(RunTaskTest, PanicsAndExceptionsEndTheTaskThroughTheHook) {
  // The hook holds for the whole process, so the earlier one is kept and put back at the end.
  const qv::log::PanicHook previous = qv::log::set_panic_hook(remember_panic);
  struct Case {
    const char* name;
    const char* thread_name;  // nullptr: none given
    bool throws;              // an exception instead of a panic
    const char* seen_thread;
  };
  for (const Case c : {Case{"panic, named", "browser-messages", false, "browser-messages"},
                       Case{"panic, unnamed", nullptr, false, "unnamed"},
                       Case{"exception", "worker", true, "worker"}}) {
    SCOPED_TRACE(c.name);
    // Cleared so that what an earlier case left behind cannot satisfy this one.
    g_seen = {};
    bool ended = true;
    unsigned line = 0;
    unsigned task_line = 0;
    // A new thread for each case, so that a name set in one does not carry over to the next or to
    // the main thread.
    std::thread([&] {
      if (c.thread_name) qv::log::set_thread_name(c.thread_name);
      // Names the line of the run_task call, so the two must stay next to each other. The same
      // holds for the line number taken before the panic below.
      task_line = __LINE__ + 1;
      ended = qv::log::run_task([&] {
        if (c.throws) throw std::runtime_error("bad");
        line = __LINE__ + 1;
        qv::log::panic("boom");
      });
    }).join();
    EXPECT_FALSE(ended);
    EXPECT_EQ(g_seen.message, c.throws ? "bad" : "boom");
    EXPECT_EQ(g_seen.file, __FILE__);
    // A standard exception does not say where it was thrown, so the hook is told the place of the
    // run_task call. A panic reports its own line.
    EXPECT_EQ(g_seen.line, c.throws ? task_line : line);
    EXPECT_EQ(g_seen.thread, c.seen_thread);
    EXPECT_GT(g_seen.number, 0u);
  }
  // A task that simply returns counts as ended normally.
  EXPECT_TRUE(qv::log::run_task([] {}));
  qv::log::set_panic_hook(previous);
}

}  // namespace
