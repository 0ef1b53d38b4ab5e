#include "qv/platform/registry.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "qv/platform/emulation.h"
#include "record_file.h"
#include "registry_internal.h"

namespace qv::platform {

namespace {

constexpr std::uint32_t kKeyDeleted = 1018;  // ERROR_KEY_DELETED

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view hive_name(RegistryHive h) {
  switch (h) {
    case RegistryHive::kClassesRoot:
      return "HKEY_CLASSES_ROOT";
    case RegistryHive::kCurrentUser:
      return "HKEY_CURRENT_USER";
    case RegistryHive::kLocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case RegistryHive::kUsers:
      return "HKEY_USERS";
    case RegistryHive::kCurrentConfig:
      return "HKEY_CURRENT_CONFIG";
  }
  return "HKEY_UNKNOWN";
}

std::filesystem::path hive_file(RegistryHive h) {
  return state_directory() / "registry" / (std::string(hive_name(h)) + ".hive");
}

struct Value {
  std::string name;
  RegistryValue value;
};

struct Key {
  std::string path;
  std::map<std::string, Value> values;  // by lower-case name
};

// The whole hive in memory, keyed by lower-case path.
struct Hive {
  std::map<std::string, Key> keys;

  Key* find(std::string_view path) { return const_cast<Key*>(std::as_const(*this).find(path)); }
  const Key* find(std::string_view path) const {
    auto it = keys.find(lower_ascii(path));
    return it == keys.end() ? nullptr : &it->second;
  }
  bool exists(std::string_view path) const { return path.empty() || find(path) != nullptr; }
  Key& create(const std::string& path) {
    if (auto* k = find(path)) return *k;
    auto slash = path.rfind('\\');
    if (slash != std::string::npos) create(path.substr(0, slash));
    auto& k = keys[lower_ascii(path)];
    k.path = path;
    return k;
  }
  Key& root_or(const std::string& path) {
    if (path.empty()) {
      auto& k = keys[""];
      return k;
    }
    return create(path);
  }
  // Keys strictly below `path`, in path order.
  std::vector<std::string> descendants(std::string_view path) const {
    std::vector<std::string> out;
    std::string prefix = lower_ascii(path);
    if (!prefix.empty()) prefix += '\\';
    for (auto it = keys.lower_bound(prefix); it != keys.end(); ++it) {
      if (it->first.compare(0, prefix.size(), prefix) != 0) break;
      if (it->first.size() == prefix.size()) continue;
      out.push_back(it->first);
    }
    return out;
  }
};

std::string hex(const std::vector<std::uint8_t>& b) {
  std::string out;
  for (auto c : b) out += fmt::format("{:02x}", c);
  return out;
}

WindowsError invalid_data() { return WindowsError::from_win32(win32::kInvalidData); }

// The bytes of lower- or upper-case hex text; nothing for any other text.
std::optional<std::vector<std::uint8_t>> unhex(std::string_view s) {
  if (s.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(s.size() / 2);
  for (std::size_t i = 0; i < s.size(); i += 2) {
    std::uint8_t byte = 0;
    const char* end = s.data() + i + 2;
    auto [at, ec] = std::from_chars(s.data() + i, end, byte, 16);
    if (ec != std::errc() || at != end) return std::nullopt;
    out.push_back(byte);
  }
  return out;
}

// A damaged record makes the hive unreadable (invalid data), never a crash.
Result<Hive, WindowsError> from_records(const std::vector<internal::Record>& records) {
  Hive h;
  for (const auto& r : records) {
    if (r.size() == 2 && r[0] == "K") {
      h.root_or(r[1]);
    } else if (r.size() == 5 && r[0] == "V") {
      RegistryValue v;
      const std::string& type = r[3];
      auto [at, ec] = std::from_chars(type.data(), type.data() + type.size(), v.type);
      if (ec != std::errc() || at != type.data() + type.size()) return Err(invalid_data());
      auto data = unhex(r[4]);
      if (!data) return Err(invalid_data());
      v.data = std::move(*data);
      auto& k = h.root_or(r[1]);
      k.values[lower_ascii(r[2])] = Value{r[2], std::move(v)};
    }
  }
  return h;
}

std::vector<internal::Record> to_records(const Hive& h) {
  std::vector<internal::Record> out;
  for (const auto& [lk, k] : h.keys) {
    if (!lk.empty()) out.push_back({"K", k.path});
    for (const auto& [ln, v] : k.values) {
      out.push_back({"V", k.path, v.name, std::to_string(v.value.type), hex(v.value.data)});
    }
  }
  return out;
}

// The hive as its file holds it now. The records stay the same object while
// the file is unchanged, and so does the hive made of them: a check that
// queries a hive many times builds it once.
Result<std::shared_ptr<const Hive>, WindowsError> load(RegistryHive hive) {
  const auto file = hive_file(hive);
  QV_ASSIGN_OR_RETURN(auto records, internal::read_shared_records(file));
  struct Built {
    std::string file;
    internal::SharedRecords records;  // held, so no other records reuse the address
    std::shared_ptr<const Hive> hive;
  };
  struct Cache {
    std::mutex mu;
    std::deque<Built> built;  // most recent last
  };
  static constexpr std::size_t kCapacity = 8;
  // Never destroyed: threads may query the registry while the process exits.
  static Cache* cache = new Cache();
  {
    std::lock_guard lock(cache->mu);
    for (const auto& b : cache->built) {
      if (b.records == records && b.file == file.native()) return b.hive;
    }
  }
  QV_ASSIGN_OR_RETURN(auto fresh, from_records(*records));
  auto shared = std::make_shared<const Hive>(std::move(fresh));
  std::lock_guard lock(cache->mu);
  std::erase_if(cache->built, [&](const Built& b) { return b.file == file.native(); });
  if (cache->built.size() == kCapacity) cache->built.pop_front();
  cache->built.push_back({file.native(), std::move(records), shared});
  return shared;
}

// Runs `change` on the hive under the hive's lock and writes it back.
template <class F>
Status<WindowsError> modify(RegistryHive hive, F&& change) {
  Status<WindowsError> result;
  auto st = internal::update_records(hive_file(hive), [&](std::vector<internal::Record>& recs) {
    auto loaded = from_records(recs);
    if (!loaded) {
      result = Err(loaded.error());
      return false;
    }
    Hive& h = *loaded;
    result = change(h);
    if (!result) return false;
    recs = to_records(h);
    return true;
  });
  if (!st) return st;
  return result;
}

WindowsError not_found() { return WindowsError::from_win32(win32::kFileNotFound); }

}  // namespace

Result<RegistryKey, WindowsError> reg_open_key(const RegistryKey& parent, std::string_view subkey) {
  QV_ASSIGN_OR_RETURN(auto loaded, load(parent.hive()));
  const Hive& h = *loaded;
  if (!h.exists(parent.path())) return Err(WindowsError::from_win32(kKeyDeleted));
  std::string path = internal::join_registry_path(parent.path(), subkey);
  if (!h.exists(path)) return Err(not_found());
  const std::string display = path.empty() ? path : h.find(path)->path;
  return RegistryAccess::make(parent.hive(), display);
}

Result<RegistryKey, WindowsError> reg_create_key(const RegistryKey& parent,
                                                 std::string_view subkey) {
  std::string path = internal::join_registry_path(parent.path(), subkey);
  std::string display = path;
  QV_TRY(modify(parent.hive(), [&](Hive& h) -> Status<WindowsError> {
    if (!h.exists(parent.path())) return Err(WindowsError::from_win32(kKeyDeleted));
    if (!path.empty()) display = h.create(path).path;
    return {};
  }));
  return RegistryAccess::make(parent.hive(), display);
}

Result<RegistryValue, WindowsError> reg_query_value(const RegistryKey& key, std::string_view name) {
  QV_ASSIGN_OR_RETURN(auto loaded, load(key.hive()));
  const Hive& h = *loaded;
  if (!h.exists(key.path())) return Err(WindowsError::from_win32(kKeyDeleted));
  const Key* k = h.find(key.path());
  if (k == nullptr) return Err(not_found());  // a root without values
  auto it = k->values.find(lower_ascii(name));
  if (it == k->values.end()) return Err(not_found());
  return it->second.value;
}

Status<WindowsError> reg_set_value(const RegistryKey& key, std::string_view name,
                                   const RegistryValue& value) {
  return modify(key.hive(), [&](Hive& h) -> Status<WindowsError> {
    if (!h.exists(key.path())) return Err(WindowsError::from_win32(kKeyDeleted));
    auto& k = h.root_or(key.path());
    k.values[lower_ascii(name)] = Value{std::string(name), value};
    return {};
  });
}

Status<WindowsError> reg_delete_value(const RegistryKey& key, std::string_view name) {
  return modify(key.hive(), [&](Hive& h) -> Status<WindowsError> {
    Key* k = h.find(key.path());
    if (k == nullptr || k->values.erase(lower_ascii(name)) == 0) return Err(not_found());
    return {};
  });
}

Status<WindowsError> reg_delete_tree(const RegistryKey& key, std::string_view subkey) {
  std::string path = internal::join_registry_path(key.path(), subkey);
  return modify(key.hive(), [&](Hive& h) -> Status<WindowsError> {
    if (!h.exists(path)) return Err(not_found());
    for (const auto& d : h.descendants(path)) h.keys.erase(d);
    if (path == key.path()) {
      if (Key* k = h.find(path)) k->values.clear();
    } else {
      h.keys.erase(lower_ascii(path));
    }
    return {};
  });
}

Status<WindowsError> reg_copy_tree(const RegistryKey& source, std::string_view subkey,
                                   const RegistryKey& destination) {
  std::string from = internal::join_registry_path(source.path(), subkey);
  QV_ASSIGN_OR_RETURN(auto loaded, load(source.hive()));
  const Hive& src = *loaded;
  if (!src.exists(from)) return Err(not_found());
  std::vector<std::pair<std::string, Key>> copied;  // relative path, key
  auto add = [&](const std::string& lower_full) {
    const Key& k = src.keys.at(lower_full);
    std::string rel = k.path.size() > from.size()
                          ? k.path.substr(from.empty() ? 0 : from.size() + 1)
                          : std::string();
    copied.emplace_back(rel, k);
  };
  if (const Key* k = src.find(from)) {
    copied.emplace_back("", *k);
  }
  for (const auto& d : src.descendants(from)) add(d);
  return modify(destination.hive(), [&](Hive& h) -> Status<WindowsError> {
    if (!h.exists(destination.path())) return Err(WindowsError::from_win32(kKeyDeleted));
    for (const auto& [rel, k] : copied) {
      auto& target = h.root_or(internal::join_registry_path(destination.path(), rel));
      for (const auto& [ln, v] : k.values) target.values[ln] = v;
    }
    return {};
  });
}

Result<std::vector<std::string>, WindowsError> reg_subkey_names(const RegistryKey& key) {
  QV_ASSIGN_OR_RETURN(auto loaded, load(key.hive()));
  const Hive& h = *loaded;
  if (!h.exists(key.path())) return Err(WindowsError::from_win32(kKeyDeleted));
  std::vector<std::string> out;
  std::size_t depth =
      key.path().empty() ? 0 : std::count(key.path().begin(), key.path().end(), '\\') + 1;
  for (const auto& d : h.descendants(key.path())) {
    const std::string& p = h.keys.at(d).path;
    if (static_cast<std::size_t>(std::count(p.begin(), p.end(), '\\')) == depth) {
      out.push_back(p.substr(p.rfind('\\') == std::string::npos ? 0 : p.rfind('\\') + 1));
    }
  }
  return out;
}

Result<std::vector<std::string>, WindowsError> reg_value_names(const RegistryKey& key) {
  QV_ASSIGN_OR_RETURN(auto loaded, load(key.hive()));
  const Hive& h = *loaded;
  if (!h.exists(key.path())) return Err(WindowsError::from_win32(kKeyDeleted));
  std::vector<std::string> out;
  if (const Key* k = h.find(key.path())) {
    for (const auto& [ln, v] : k->values) out.push_back(v.name);
  }
  return out;
}

}  // namespace qv::platform
