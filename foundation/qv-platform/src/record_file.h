// Private: the line files of the state store. Each line is a record of
// tab-separated fields; a field escapes '%', tab, CR, LF and bytes below 0x20
// as %XX. Reads of the file take a shared lock, updates an exclusive lock on
// a side lock file and replace the file atomically, so peers in other
// processes always see a whole file.
//
// Every query of the emulated machine reads one of these files, many per
// check, so the parsed records of each file are kept (RecordCache) while the
// file is unchanged: such a read costs one stat and shares the records
// already parsed. A writer outside update_records may write in place; its
// change is seen too (see RecordCache). Under a MachineSnapshot a thread
// reads each file once (qv/platform/machine.h).
#pragma once

#include <time.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform::internal {

using Record = std::vector<std::string>;
using SharedRecords = std::shared_ptr<const std::vector<Record>>;

// The records of `file` (none when it is absent), shared with the cache.
// The same pointer comes back while the file is unchanged, so a caller may
// keep what it derives from the records beside the pointer.
Result<SharedRecords, WindowsError> read_shared_records(const std::filesystem::path& file);

// The records of `file`, nullopt when it is absent.
Result<std::optional<SharedRecords>, WindowsError> read_records_if_present(
    const std::filesystem::path& file);

// The same records, as a copy the caller may change.
Result<std::vector<Record>, WindowsError> read_records(const std::filesystem::path& file);

// Loads the records (none when the file is absent), lets `change` edit them
// and writes them back when it returns true.
Status<WindowsError> update_records(const std::filesystem::path& file,
                                    const std::function<bool(std::vector<Record>&)>& change);

// Parsed record files by path, at most `capacity` of them, the least
// recently used dropped first. Safe to share between threads.
//
// An entry holds a descriptor of the file its records came from, so that
// file's inode number cannot go to another file while it is kept. A read
// stats the path and takes the entry when device, inode, size, change and
// modification times (in ns) are those of the descriptor when it was read.
// A write in place within one tick of the file system's clock can leave all
// of them as they were, so an entry whose file changed less than a margin
// before it was read is not trusted by its status: its next read reads the
// file again and compares the bytes (without parsing when they are the
// same), until the file has been quiet for the margin.
class RecordCache {
 public:
  using Clock = std::function<struct timespec()>;
  // `now` is the wall clock the file system stamps files with; a test may
  // pass another.
  explicit RecordCache(std::size_t capacity = 32, Clock now = {});
  ~RecordCache();
  RecordCache(const RecordCache&) = delete;
  RecordCache& operator=(const RecordCache&) = delete;

  // The cache of this process, which the functions above use.
  static RecordCache& of_process();

  Result<SharedRecords, WindowsError> read(const std::filesystem::path& file);
  Status<WindowsError> update(const std::filesystem::path& file,
                              const std::function<bool(std::vector<Record>&)>& change);

 private:
  struct Entry;
  struct Loaded;
  Result<Loaded, WindowsError> load(const std::filesystem::path& file, const Entry* known);
  void keep(const std::string& path, Loaded loaded, bool settled);
  void drop(const std::string& path);

  const std::size_t capacity_;
  const Clock now_;
  std::mutex mu_;
  std::uint64_t uses_ = 0;
  std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace qv::platform::internal
