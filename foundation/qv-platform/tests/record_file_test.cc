// The kept records of the state store's files: a read that finds the file
// unchanged shares the records already parsed, and every change is seen,
// whoever writes it and however.
#include "record_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <gtest/gtest.h>

#include "qv/platform/emulation.h"
#include "qv/platform/machine.h"
#include "qv/platform/registry.h"
#include "qv/testing/matchers.h"
#include "qv/testing/temp_dir.h"
#include "registry_internal.h"

namespace qv::platform::internal {
namespace {

namespace fs = std::filesystem;
using ::qv::testing::IsOk;
using ::qv::testing::IsOkAndHolds;
using ::testing::ElementsAre;
using ::testing::Pointee;

// A clock well ahead of the file system's: every file read has settled, so
// only its status tells a change.
struct timespec far_ahead() {
  struct timespec t {};
  ::clock_gettime(CLOCK_REALTIME, &t);
  t.tv_sec += 3600;
  return t;
}

void write_in_place(const fs::path& p, const std::string& text) {
  int fd = ::open(p.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
}

void write_by_rename(const fs::path& p, const std::string& text) {
  const fs::path tmp = p.string() + ".other";
  std::ofstream(tmp, std::ios::binary) << text;
  ASSERT_EQ(::rename(tmp.c_str(), p.c_str()), 0);
}

// Runs `write` in a child process and waits for it.
void in_another_process(const std::function<void()>& write) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    write();
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Until the file system's clock has moved past `p`'s last change, so that a
// write from now on stamps the file differently.
void past_last_change(const fs::path& p) {
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  const auto ns = [](const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (ns(now) > ns(st.st_ctim)) return;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::yield();
  }
}

class RecordFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    set_state_directory(root_);
  }
  qv::testing::TempDir temp_;
  fs::path root_;
};

// The second write has the first one's size and lands in the same second,
// most often in the same tick of the file system's clock.
TEST_F(RecordFileTest, ACachedReadSeesAChangeHoweverItIsWritten) {
  struct Case {
    const char* name;
    bool settled;  // the cache trusts the status of the file it read
    std::function<void(const fs::path&, const std::string&)> write;
  };
  const Case cases[] = {
      {"in place, this process", false, write_in_place},
      {"in place, another process", false,
       [](const fs::path& p, const std::string& t) {
         in_another_process([&] { write_in_place(p, t); });
       }},
      {"by rename, another process", false,
       [](const fs::path& p, const std::string& t) {
         in_another_process([&] { write_by_rename(p, t); });
       }},
      {"in place after a tick, settled", true,
       [](const fs::path& p, const std::string& t) {
         past_last_change(p);
         in_another_process([&] { write_in_place(p, t); });
       }},
      {"by rename, settled", true, write_by_rename},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordCache cache(4, c.settled ? RecordCache::Clock(far_ahead) : RecordCache::Clock());
    const fs::path file = root_ / ("case" + std::to_string(n++) + ".tsv");
    std::ofstream(file) << "fact\tAAAA\n";
    auto first = cache.read(file);
    ASSERT_THAT(first, IsOk());
    EXPECT_THAT(*first, Pointee(ElementsAre(ElementsAre("fact", "AAAA"))));
    if (c.settled) {
      // Unchanged: the very records parsed before, from one stat.
      EXPECT_THAT(cache.read(file), IsOkAndHolds(*first));
    }
    c.write(file, "fact\tBBBB\n");
    EXPECT_THAT(cache.read(file), IsOkAndHolds(Pointee(ElementsAre(ElementsAre("fact", "BBBB")))));
  }
}

// A store into a shared mapping of a page already written through it stamps
// the file with nothing new, as two writes within one tick of a coarse file
// system clock do: a file changed that recently is compared by its bytes.
TEST_F(RecordFileTest, AChangeThatLeavesTheStatusAsItWasIsSeenWhileRecent) {
  const fs::path file = root_ / "mapped.tsv";
  std::ofstream(file) << "fact\tAAAA\n";
  int fd = ::open(file.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  void* map = ::mmap(nullptr, 10, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  ASSERT_NE(map, MAP_FAILED);
  char* bytes = static_cast<char*>(map);
  bytes[5] = 'C';  // the page's first store, which stamps the file
  RecordCache cache;
  EXPECT_THAT(cache.read(file), IsOkAndHolds(Pointee(ElementsAre(ElementsAre("fact", "CAAA")))));
  bytes[5] = 'D';
  EXPECT_THAT(cache.read(file), IsOkAndHolds(Pointee(ElementsAre(ElementsAre("fact", "DAAA")))));
  ::munmap(map, 10);
}

// A file that was removed reads as no records, and one made again at the
// same path (the same size, at once) is read again.
TEST_F(RecordFileTest, ADeletedAndRecreatedFileIsReadAgain) {
  for (bool read_between : {true, false}) {
    SCOPED_TRACE(read_between ? "read while absent" : "not read while absent");
    RecordCache cache(4, far_ahead);
    const fs::path file = root_ / "system.tsv";
    std::ofstream(file) << "a\t1\n";
    ASSERT_THAT(cache.read(file), IsOkAndHolds(Pointee(ElementsAre(ElementsAre("a", "1")))));
    fs::remove(file);
    if (read_between) {
      EXPECT_THAT(cache.read(file), IsOkAndHolds(Pointee(ElementsAre())));
    }
    std::ofstream(file) << "b\t2\n";
    EXPECT_THAT(cache.read(file), IsOkAndHolds(Pointee(ElementsAre(ElementsAre("b", "2")))));
    fs::remove(file);
  }
}

// Only an absent file reads as no records: a path that cannot be looked at
// (here, one below a regular file) is an error, not an empty store.
TEST_F(RecordFileTest, APathThatCannotBeLookedAtIsAnError) {
  RecordCache cache(4, far_ahead);
  std::ofstream(root_ / "plain") << "x\n";
  EXPECT_FALSE(cache.read(root_ / "plain" / "system.tsv").has_value());
  EXPECT_THAT(cache.read(root_ / "absent.tsv"), IsOkAndHolds(Pointee(ElementsAre())));
}

// What an update keeps is what a fresh read of the written file parses:
// empty records and comment lines do not come back.
TEST_F(RecordFileTest, AnUpdateKeepsWhatAReaderWouldParse) {
  const fs::path file = root_ / "kept.tsv";
  RecordCache cache;
  ASSERT_THAT(cache.update(file,
                           [](std::vector<Record>& recs) {
                             recs = {{}, {""}, {"#note", "x"}, {"a\tb", "c%"}};
                             return true;
                           }),
              IsOk());
  auto kept = cache.read(file);
  ASSERT_THAT(kept, IsOk());
  RecordCache fresh;
  auto parsed = fresh.read(file);
  ASSERT_THAT(parsed, IsOk());
  EXPECT_EQ(**kept, **parsed);
  EXPECT_THAT(**kept, ElementsAre(ElementsAre("a\tb", "c%")));
}

// Readers on many threads, more files than the cache keeps, and a writer:
// every read is one whole version, and none goes back to an older one.
TEST_F(RecordFileTest, ConcurrentReadersSeeWholeVersionsInOrder) {
  RecordCache cache(2);
  const fs::path files[] = {root_ / "one.tsv", root_ / "two.tsv", root_ / "three.tsv"};
  constexpr int kVersions = 40;
  const auto write = [&](int v) {
    for (const auto& f : files) {
      ASSERT_THAT(cache.update(f,
                               [&](std::vector<Record>& recs) {
                                 recs = {{"version", std::to_string(v)},
                                         {"pad", std::string(static_cast<std::size_t>(v), 'x')}};
                                 return true;
                               }),
                  IsOk());
    }
  };
  write(0);
  std::atomic<bool> done = false;
  std::atomic<int> bad = 0;
  std::vector<std::thread> readers;
  for (int t = 0; t < 6; ++t) {
    readers.emplace_back([&] {
      int seen[3] = {0, 0, 0};
      for (bool last = false; !last;) {
        last = done.load();
        for (int i = 0; i < 3; ++i) {
          auto recs = cache.read(files[i]);
          if (!recs || (*recs)->size() != 2) {
            ++bad;
            continue;
          }
          const int v = std::stoi((**recs)[0][1]);
          if (v < seen[i] || (**recs)[1][1].size() != static_cast<std::size_t>(v)) ++bad;
          seen[i] = v;
        }
      }
      for (int v : seen) {
        if (v != kVersions) ++bad;
      }
    });
  }
  for (int v = 1; v <= kVersions; ++v) write(v);
  done = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(bad.load(), 0);
}

// Under a snapshot a thread finds each file as it first read it there, its
// own writes at once, and others' changes once the snapshot ends; another
// thread's reads are not held back by it.
TEST_F(RecordFileTest, ASnapshotKeepsTheFirstReadOfEachFileUntilItEnds) {
  const fs::path file = root_ / "system.tsv";
  const fs::path absent = root_ / "packages.tsv";
  std::ofstream(file) << "a\t1\n";
  const auto holds = [](const std::string& v) {
    return IsOkAndHolds(Pointee(ElementsAre(ElementsAre("a", v))));
  };
  const auto other_thread_reads = [&] {
    Result<SharedRecords, WindowsError> seen = Err(WindowsError::from_win32(1));
    std::thread([&] { seen = read_shared_records(file); }).join();
    return seen;
  };
  {
    const MachineSnapshot outer;
    EXPECT_THAT(read_shared_records(file), holds("1"));
    EXPECT_THAT(read_records_if_present(absent), IsOkAndHolds(std::nullopt));
    in_another_process([&] {
      write_by_rename(file, "a\t2\n");
      write_by_rename(absent, "p\tq\n");
    });
    {
      const MachineSnapshot inner;
      EXPECT_THAT(read_shared_records(file), holds("1"));
    }
    EXPECT_THAT(read_shared_records(file), holds("1"));
    EXPECT_THAT(read_records_if_present(absent), IsOkAndHolds(std::nullopt));
    EXPECT_THAT(other_thread_reads(), holds("2"));

    ASSERT_THAT(update_records(file,
                               [](std::vector<Record>& recs) {
                                 recs = {{"a", "3"}};
                                 return true;
                               }),
                IsOk());
    EXPECT_THAT(read_shared_records(file), holds("3"));
    in_another_process([&] { write_in_place(file, "a\t4\n"); });
    EXPECT_THAT(read_shared_records(file), holds("3"));
  }
  EXPECT_THAT(read_shared_records(file), holds("4"));
  auto now_present = read_records_if_present(absent);
  ASSERT_THAT(now_present, IsOk());
  ASSERT_TRUE(now_present->has_value());
  EXPECT_THAT(**now_present, Pointee(ElementsAre(ElementsAre("p", "q"))));
}

// The registry builds its hive once from the shared records, and still sees
// another process's change of the hive file.
TEST_F(RecordFileTest, TheRegistrySeesAHiveChangedInPlace) {
  const auto hklm = RegistryKey::root(RegistryHive::kLocalMachine);
  auto key = reg_create_key(hklm, "SOFTWARE\\Maker");
  ASSERT_THAT(key, IsOk());
  ASSERT_THAT(reg_set_value(*key, "N", RegistryValue::binary({0x01})), IsOk());
  EXPECT_THAT(reg_query_value(*key, "N"), IsOkAndHolds(RegistryValue::binary({0x01})));

  const fs::path hive = root_ / "registry" / "HKEY_LOCAL_MACHINE.hive";
  std::ifstream in(hive, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const auto at = text.rfind("01\n");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 2, "02");
  in_another_process([&] { write_in_place(hive, text); });
  EXPECT_THAT(reg_query_value(*key, "N"), IsOkAndHolds(RegistryValue::binary({0x02})));
}

}  // namespace
}  // namespace qv::platform::internal
