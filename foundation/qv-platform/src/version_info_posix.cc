#include "qv/platform/emulation.h"
#include "version_resource.h"

#include <charconv>
#include <cstdlib>
#include <fmt/format.h>

#include "record_file.h"

namespace qv::platform {

namespace {

std::filesystem::path side_file(std::string_view path) {
  std::string p(path);
  p += ".verinfo";
  return p;
}

std::optional<std::uint32_t> hex_u16(const std::string& s) {
  std::uint32_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  if (ec != std::errc() || p != s.data() + s.size() || v > 0xFFFF) return std::nullopt;
  return v;
}

// "a.b.c.d" into the two 32-bit words.
std::optional<std::pair<std::uint32_t, std::uint32_t>> version_words(const std::string& s) {
  std::uint32_t part[4] = {};
  std::size_t i = 0;
  for (int k = 0; k < 4; ++k) {
    std::size_t j = s.find('.', i);
    if (j == std::string::npos) j = s.size();
    auto [p, ec] = std::from_chars(s.data() + i, s.data() + j, part[k]);
    if (ec != std::errc() || p != s.data() + j || part[k] > 0xFFFF) return std::nullopt;
    if (k < 3 && j == s.size()) return std::nullopt;
    i = j + 1;
  }
  return std::make_pair(part[0] << 16 | part[1], part[2] << 16 | part[3]);
}

std::string words_text(std::uint32_t ms, std::uint32_t ls) {
  return fmt::format("{}.{}.{}.{}", ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF);
}

}  // namespace

Result<VersionBlock, WindowsError> read_file_version_info(std::string_view path) {
  std::error_code ec;
  auto file = side_file(path);
  // The side file is looked at once: its read tells an absent one.
  auto present = internal::read_records_if_present(file);
  if (!present && std::filesystem::exists(file, ec)) return Err(present.error());
  if (!present || !*present) {
    if (!std::filesystem::exists(std::string(path), ec)) {
      return Err(WindowsError::from_win32(win32::kFileNotFound));
    }
    return Err(WindowsError::from_win32(kResourceDataNotFound));
  }
  const internal::SharedRecords& records = **present;
  VersionBlock b;
  const auto bad = WindowsError::from_win32(win32::kInvalidData);
  for (const auto& r : *records) {
    if (r.size() == 2 && (r[0] == "FileVersion" || r[0] == "ProductVersion")) {
      auto w = version_words(r[1]);
      if (!w) return Err(bad);
      if (!b.fixed) b.fixed = FixedFileInfo{};
      if (r[0] == "FileVersion") {
        b.fixed->file_version_ms = w->first, b.fixed->file_version_ls = w->second;
      } else {
        b.fixed->product_version_ms = w->first, b.fixed->product_version_ls = w->second;
      }
    } else if (r.size() == 1 && r[0] == "Translation") {
      if (!b.translations) b.translations.emplace();
    } else if (r.size() == 3 && r[0] == "Translation") {
      auto l = hex_u16(r[1]), c = hex_u16(r[2]);
      if (!l || !c) return Err(bad);
      if (!b.translations) b.translations.emplace();
      b.translations->push_back({static_cast<std::uint16_t>(*l), static_cast<std::uint16_t>(*c)});
    } else if (r.size() == 4 && r[0] == "String") {
      b.strings[r[1] + "\\" + r[2]] = r[3];
    } else {
      return Err(bad);
    }
  }
  return b;
}

Status<WindowsError> write_file_version_info(std::string_view path, const VersionBlock& block) {
  return internal::update_records(side_file(path), [&](std::vector<internal::Record>& recs) {
    recs.clear();
    if (block.fixed) {
      recs.push_back(
          {"FileVersion", words_text(block.fixed->file_version_ms, block.fixed->file_version_ls)});
      recs.push_back({"ProductVersion", words_text(block.fixed->product_version_ms,
                                                   block.fixed->product_version_ls)});
    }
    if (block.translations) {
      if (block.translations->empty()) recs.push_back({"Translation"});
      for (const auto& t : *block.translations) {
        recs.push_back(
            {"Translation", fmt::format("{:04x}", t.language), fmt::format("{:04x}", t.code_page)});
      }
    }
    for (const auto& [key, text] : block.strings) {
      auto slash = key.find('\\');
      recs.push_back({"String", key.substr(0, slash),
                      slash == std::string::npos ? "" : key.substr(slash + 1), text});
    }
    return true;
  });
}

std::uint16_t ui_language() {
  const char* lang = std::getenv("LC_ALL");
  if (lang == nullptr || *lang == '\0') lang = std::getenv("LANG");
  std::string_view l = lang ? lang : "";
  struct Entry {
    std::string_view prefix;
    std::uint16_t id;
  };
  constexpr Entry table[] = {{"de", 0x0407},    {"fr", 0x040C},   {"es", 0x0C0A}, {"it", 0x0410},
                             {"ja", 0x0411},    {"ko", 0x0412},   {"nl", 0x0413}, {"pt_BR", 0x0416},
                             {"zh_CN", 0x0804}, {"en_GB", 0x0809}};
  for (const auto& e : table) {
    if (l.substr(0, e.prefix.size()) == e.prefix) return e.id;
  }
  return 0x0409;
}

}  // namespace qv::platform
