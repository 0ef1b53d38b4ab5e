#include "qv/browser_support/settings.h"

#include <cstdlib>
#include <fstream>

#include "qv/browser_support/errors.h"
#include "qv/json/reader.h"
#include "qv/log/log.h"
#include "qv/log/redact.h"
#include "qv/platform/file.h"
#include "qv/platform/known_folders.h"
#include "qv/platform/path_text.h"
#include "qv/platform/windows_error.h"

namespace qv::browser_support {

std::optional<std::filesystem::path> local_app_data_dir() {
  // A failed look-up counts as no folder.
  if (auto known = platform::known_folder(platform::kFolderLocalAppData))
    return std::filesystem::path(*known);
  if (const char* env = std::getenv("LOCALAPPDATA")) return std::filesystem::path(env);
  return std::nullopt;
}

std::optional<std::filesystem::path> app_data_dir() {
  auto base = local_app_data_dir();
  if (!base) return std::nullopt;
  return *base / "Quorvane";
}

MinimalSettings::MinimalSettings(std::shared_ptr<const std::string> text, json::Value root)
    : text_(std::move(text)), root_(std::move(root)) {
  root_.merge_repeated_keys();
}

const json::Value* MinimalSettings::get(std::string_view name) const { return root_.find(name); }

namespace {

Result<std::string, IoError> read_whole_file(const std::filesystem::path& path) {
  // The layer tells why a file cannot be opened; a stream does not.
  if (auto file = platform::File::open_for_reading(platform::path_utf8(path)); !file)
    return Err(platform::io_error_from(file.error()));
  // A stream opened from the path itself takes a Windows path whole (UTF-16).
  std::ifstream in(path, std::ios::binary);
  if (!in) return Err(IoError::from_kind(IoErrorKind::kNotFound));
  std::string out;
  char buf[8192];
  while (in.read(buf, sizeof buf) || in.gcount() > 0)
    out.append(buf, static_cast<std::size_t>(in.gcount()));
  if (in.bad()) return Err(IoError::with_message(IoErrorKind::kOther, "settings file read failed"));
  return out;
}

}  // namespace

MinimalSettings read_minimal_settings(const std::filesystem::path& data_dir) {
  const auto path = data_dir / "settings" / "settings.json";
  auto bytes = read_whole_file(path);
  if (!bytes) {
    QV_LOG_WARN("Settings file wasn't readable: {}", io_error_text(bytes.error()));
    return {};
  }
  auto text = std::make_shared<const std::string>(std::move(*bytes));
  json::Reader reader(*text);
  // Anything but an object is the reader's invalid-type error, logged (and
  // redacted) as every other error of the file's JSON.
  auto root = [&]() -> json::Result<json::Value> {
    QV_ASSIGN_OR_RETURN(char first, reader.peek_value());
    if (first != '{') return Err(reader.invalid_type_here("a map"));
    return reader.read_document();
  }();
  if (!root) {
    QV_LOG_WARN("Settings file was invalid.: {}", json_error_text(root.error()));
    return {};
  }
  return MinimalSettings(std::move(text), std::move(*root));
}

bool authenticated_unlock_enabled(const MinimalSettings& settings) {
  const json::Value* v = settings.get(kAuthenticatedUnlockKey);
  return v != nullptr && v->is_bool() && v->as_bool();
}

}  // namespace qv::browser_support
