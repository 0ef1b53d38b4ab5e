#include "version_resource.h"

#include <windows.h>

#include <fmt/format.h>

#include <vector>

#include "internal_win.h"
#include "qv/text.h"

namespace qv::platform {

namespace {

// A version resource is a tree of nodes: length, value length, type (0
// binary, 1 text), a NUL-terminated UTF-16 key, the value and the children,
// each part aligned to four bytes.
struct Node {
  std::u16string key;
  bool text = false;
  std::vector<std::uint8_t> value;  // text values as UTF-16LE with their NUL
  std::vector<Node> children;
};

std::uint16_t u16_at(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::size_t align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// Parses the node at `at` inside [0, end); nullopt when it does not fit.
std::optional<Node> parse(const std::uint8_t* base, std::size_t at, std::size_t end,
                          std::size_t* next, int depth = 0) {
  if (depth > 8 || at + 6 > end) return std::nullopt;
  const std::size_t length = u16_at(base + at);
  const std::size_t value_length = u16_at(base + at + 2);
  Node node;
  node.text = u16_at(base + at + 4) == 1;
  const std::size_t node_end = at + length;
  if (length < 6 || node_end > end) return std::nullopt;
  std::size_t i = at + 6;
  while (i + 2 <= node_end && u16_at(base + i) != 0) {
    node.key.push_back(static_cast<char16_t>(u16_at(base + i)));
    i += 2;
  }
  i = align4(i + 2);
  const std::size_t value_bytes = node.text ? value_length * 2 : value_length;
  if (i + value_bytes > node_end) return std::nullopt;
  node.value.assign(base + i, base + i + value_bytes);
  i = align4(i + value_bytes);
  while (i < node_end) {
    std::size_t after = 0;
    auto child = parse(base, i, node_end, &after, depth + 1);
    if (!child) break;
    node.children.push_back(std::move(*child));
    i = align4(after);
  }
  *next = node_end;
  return node;
}

std::string utf8(const std::u16string& s) { return to_utf8(s); }

std::string text_of(const std::vector<std::uint8_t>& value) {
  std::u16string s;
  for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(u16_at(value.data() + i));
    if (c == 0) break;
    s.push_back(c);
  }
  return utf8(s);
}

std::uint32_t u32_at(const std::vector<std::uint8_t>& v, std::size_t at) {
  return static_cast<std::uint32_t>(v[at] | (v[at + 1] << 8) | (v[at + 2] << 16) |
                                    (static_cast<std::uint32_t>(v[at + 3]) << 24));
}

constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

Result<VersionBlock, WindowsError> read_file_version_info(std::string_view path) {
  QV_ASSIGN_OR_RETURN(std::wstring wide, internal::widen_strict(path));
  const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), nullptr);
  // The system's own reason: 1812 for a file without resources, 1813 for one
  // whose resources hold no version resource.
  if (size == 0) return Err(internal::last_error());
  std::vector<std::uint8_t> data(size);
  if (!GetFileVersionInfoW(wide.c_str(), 0, size, data.data())) return Err(internal::last_error());
  std::size_t next = 0;
  auto root = parse(data.data(), 0, data.size(), &next);
  // What VerQueryValueW says of a block it cannot look into.
  if (!root) return Err(WindowsError::from_win32(kResourceTypeNotFound));
  VersionBlock block;
  if (root->value.size() >= 52 && u32_at(root->value, 0) == kFixedSignature) {
    block.fixed = FixedFileInfo{u32_at(root->value, 8), u32_at(root->value, 12),
                                u32_at(root->value, 16), u32_at(root->value, 20)};
  }
  for (const Node& info : root->children) {
    if (info.key == u"StringFileInfo") {
      for (const Node& table : info.children) {
        const std::string table_key = lower(utf8(table.key));
        for (const Node& s : table.children) {
          block.strings[table_key + "\\" + utf8(s.key)] = text_of(s.value);
        }
      }
    } else if (info.key == u"VarFileInfo") {
      for (const Node& var : info.children) {
        if (var.key != u"Translation") continue;
        std::vector<Translation> list;
        for (std::size_t i = 0; i + 4 <= var.value.size(); i += 4) {
          list.push_back(
              Translation{u16_at(var.value.data() + i), u16_at(var.value.data() + i + 2)});
        }
        block.translations = std::move(list);
      }
    }
  }
  return block;
}

std::uint16_t ui_language() {
  const LANGID id = GetUserDefaultUILanguage();
  return id != 0 ? id : 0x0409;
}

}  // namespace qv::platform
