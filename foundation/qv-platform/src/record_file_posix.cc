#include "record_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "internal.h"
#include "qv/platform/machine.h"

namespace qv::platform::internal {

namespace {

std::string escape(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x20 || c == '%' || c == 0x7F) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() + 0 && hexval(s[i + 1]) >= 0 && hexval(s[i + 2]) >= 0) {
      out += static_cast<char>(hexval(s[i + 1]) * 16 + hexval(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::vector<Record> parse(const std::string& text) {
  std::vector<Record> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string_view line(text.data() + pos, nl - pos);
    pos = nl + 1;
    if (line.empty() || line.front() == '#') continue;
    Record r;
    std::size_t i = 0;
    for (;;) {
      std::size_t tab = line.find('\t', i);
      r.push_back(unescape(line.substr(i, tab == std::string_view::npos ? line.npos : tab - i)));
      if (tab == std::string_view::npos) break;
      i = tab + 1;
    }
    out.push_back(std::move(r));
  }
  return out;
}

class FileLock {
 public:
  FileLock(const std::filesystem::path& file, int how) {
    auto lock = file;
    lock += ".lock";
    fd_ = Fd(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (fd_) {
      while (::flock(fd_.get(), how) != 0 && errno == EINTR) {
      }
    }
  }
  bool ok() const { return static_cast<bool>(fd_); }

 private:
  Fd fd_;
};

std::string serialize(const std::vector<Record>& records) {
  std::string text;
  for (const auto& r : records) {
    for (std::size_t i = 0; i < r.size(); ++i) {
      if (i) text += '\t';
      text += escape(r[i]);
    }
    text += '\n';
  }
  return text;
}

bool same_status(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

std::int64_t ns_of(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Whether a file with status `st`, read at `read_at`, can be told changed by
// its status alone from then on: its last change lies further back than the
// file system's clock can stamp two writes alike. File systems that stamp in
// nanoseconds advance by the kernel's tick (a few ms); one that stamps whole
// seconds (or two, as FAT does) shows no nanoseconds.
bool settled(const struct stat& st, const struct timespec& read_at) {
  const bool whole_seconds = st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0;
  const std::int64_t margin = whole_seconds ? 2'000'000'000 : 100'000'000;
  const std::int64_t last = std::max(ns_of(st.st_mtim), ns_of(st.st_ctim));
  return last + margin < ns_of(read_at);
}

struct timespec wall_clock() {
  struct timespec t {};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return t;
}

const SharedRecords& no_records() {
  static const SharedRecords none = std::make_shared<const std::vector<Record>>();
  return none;
}

}  // namespace

struct RecordCache::Entry {
  std::string path;
  Fd fd;              // the file the records came from
  struct stat st {};  // its status when it was read
  std::shared_ptr<const std::string> text;
  SharedRecords records;
  bool settled = false;
  std::uint64_t used = 0;
};

struct RecordCache::Loaded {
  Fd fd;
  struct stat st {};
  std::shared_ptr<const std::string> text;
  SharedRecords records;
};

RecordCache::RecordCache(std::size_t capacity, Clock now)
    : capacity_(capacity), now_(now ? std::move(now) : Clock(wall_clock)) {}

RecordCache::~RecordCache() = default;

RecordCache& RecordCache::of_process() {
  // Never destroyed: threads may read the state store while the process exits.
  static RecordCache* cache = new RecordCache();
  return *cache;
}

// Opens and reads the file under whatever lock the caller holds; the records
// of `known` are reused when the bytes are the same.
Result<RecordCache::Loaded, WindowsError> RecordCache::load(const std::filesystem::path& file,
                                                            const Entry* known) {
  Loaded out;
  out.fd = Fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!out.fd) {
    if (errno == ENOENT) {
      out.records = no_records();
      return out;
    }
    return Err(error_from_last_errno());
  }
  // The status before the bytes: a write after it changes what a later stat
  // finds, even when it lands while the bytes are read.
  if (::fstat(out.fd.get(), &out.st) != 0) return Err(error_from_last_errno());
  QV_ASSIGN_OR_RETURN(auto text, read_all_capped(out.fd.get(), 1u << 20));
  if (known != nullptr && *known->text == text) {
    out.text = known->text;
    out.records = known->records;
  } else {
    out.records = std::make_shared<const std::vector<Record>>(parse(text));
    out.text = std::make_shared<const std::string>(std::move(text));
  }
  return out;
}

void RecordCache::keep(const std::string& path, Loaded loaded, bool is_settled) {
  if (!loaded.fd || !S_ISREG(loaded.st.st_mode)) return drop(path);
  std::lock_guard lock(mu_);
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const auto& e) { return e->path == path; });
  if (it == entries_.end()) {
    if (entries_.size() >= capacity_) {
      auto oldest =
          std::min_element(entries_.begin(), entries_.end(),
                           [](const auto& a, const auto& b) { return a->used < b->used; });
      entries_.erase(oldest);
    }
    entries_.push_back(std::make_unique<Entry>());
    it = entries_.end() - 1;
  }
  Entry& e = **it;
  e.path = path;
  e.fd = std::move(loaded.fd);
  e.st = loaded.st;
  e.text = std::move(loaded.text);
  e.records = std::move(loaded.records);
  e.settled = is_settled;
  e.used = ++uses_;
}

void RecordCache::drop(const std::string& path) {
  std::lock_guard lock(mu_);
  std::erase_if(entries_, [&](const auto& e) { return e->path == path; });
}

Result<SharedRecords, WindowsError> RecordCache::read(const std::filesystem::path& file) {
  const std::string& path = file.native();
  struct stat now_st {};
  if (::stat(path.c_str(), &now_st) != 0) {
    const int err = errno;
    drop(path);
    // Only an absent file has no records; one that cannot be looked at is
    // an error, as when it cannot be opened.
    if (err == ENOENT) return no_records();
    return Err(error_from_errno(err));
  }
  // What is kept of the file: taken as it is when its status holds and has
  // settled, else only its bytes to compare with.
  Entry known;
  bool have_known = false;
  {
    std::lock_guard lock(mu_);
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const auto& e) { return e->path == path; });
    if (it != entries_.end()) {
      Entry& e = **it;
      e.used = ++uses_;
      if (e.settled && same_status(e.st, now_st)) return e.records;
      known.text = e.text;
      known.records = e.records;
      have_known = true;
    }
  }
  const struct timespec read_at = now_();
  FileLock lock(file, LOCK_SH);
  QV_ASSIGN_OR_RETURN(auto loaded, load(file, have_known ? &known : nullptr));
  SharedRecords records = loaded.records;
  const bool is_settled = loaded.fd && settled(loaded.st, read_at);
  keep(path, std::move(loaded), is_settled);
  return records;
}

Status<WindowsError> RecordCache::update(const std::filesystem::path& file,
                                         const std::function<bool(std::vector<Record>&)>& change) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return Err(error_from_errno(ec.value()));
  FileLock lock(file, LOCK_EX);
  if (!lock.ok()) return Err(error_from_last_errno());
  // The file as it is now, under the lock: never the cache's word for it.
  QV_ASSIGN_OR_RETURN(auto current, load(file, nullptr));
  std::vector<Record> records = *current.records;
  if (!change(records)) return {};
  auto text = std::make_shared<const std::string>(serialize(records));
  auto tmp = file;
  tmp += ".tmp";
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd) return Err(error_from_last_errno());
  std::size_t done = 0;
  while (done < text->size()) {
    ssize_t n = ::write(fd.get(), text->data() + done, text->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Err(error_from_last_errno());
    done += static_cast<std::size_t>(n);
  }
  if (::rename(tmp.c_str(), file.c_str()) != 0) return Err(error_from_last_errno());
  // What was written is kept as a reader would parse it (empty and comment
  // lines drop out); just written, it is compared by its bytes at first.
  Loaded written;
  if (::fstat(fd.get(), &written.st) != 0) {
    drop(file.native());
    return {};
  }
  written.fd = std::move(fd);
  written.records = std::make_shared<const std::vector<Record>>(parse(*text));
  written.text = std::move(text);
  keep(file.native(), std::move(written), false);
  return {};
}

namespace {

// The records this thread has read under its MachineSnapshot, by path; a
// view of more files than an operation reads reads the rest as usual.
constexpr std::size_t kSnapshotFiles = 32;
struct ThreadSnapshot {
  int depth = 0;
  std::vector<std::pair<std::string, SharedRecords>> seen;
};
thread_local ThreadSnapshot t_snapshot;

}  // namespace

Result<SharedRecords, WindowsError> read_shared_records(const std::filesystem::path& file) {
  ThreadSnapshot& snapshot = t_snapshot;
  if (snapshot.depth == 0) return RecordCache::of_process().read(file);
  for (const auto& [path, records] : snapshot.seen) {
    if (path == file.native()) return records;
  }
  QV_ASSIGN_OR_RETURN(auto records, RecordCache::of_process().read(file));
  if (snapshot.seen.size() < kSnapshotFiles) snapshot.seen.emplace_back(file.native(), records);
  return records;
}

Result<std::optional<SharedRecords>, WindowsError> read_records_if_present(
    const std::filesystem::path& file) {
  QV_ASSIGN_OR_RETURN(auto records, read_shared_records(file));
  if (records == no_records()) return std::optional<SharedRecords>();
  return std::optional<SharedRecords>(std::move(records));
}

Result<std::vector<Record>, WindowsError> read_records(const std::filesystem::path& file) {
  QV_ASSIGN_OR_RETURN(auto shared, read_shared_records(file));
  return *shared;
}

Status<WindowsError> update_records(const std::filesystem::path& file,
                                    const std::function<bool(std::vector<Record>&)>& change) {
  // The thread sees its own write from now on, even under a snapshot.
  std::erase_if(t_snapshot.seen, [&](const auto& seen) { return seen.first == file.native(); });
  return RecordCache::of_process().update(file, change);
}

}  // namespace qv::platform::internal

namespace qv::platform {

MachineSnapshot::MachineSnapshot() { ++internal::t_snapshot.depth; }

MachineSnapshot::~MachineSnapshot() {
  if (--internal::t_snapshot.depth == 0) internal::t_snapshot.seen.clear();
}

}  // namespace qv::platform
