#include "qv/platform/emulation.h"
#include "qv/platform/version_info.h"

#include <windows.h>

#include <fmt/format.h>

#include <vector>

#include "internal_win.h"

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

void put16(std::vector<std::uint8_t>& out, std::size_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void pad4(std::vector<std::uint8_t>& out) {
  while (out.size() % 4) out.push_back(0);
}

void emit(std::vector<std::uint8_t>& out, const Node& node) {
  pad4(out);
  const std::size_t start = out.size();
  put16(out, 0);
  put16(out, node.text ? node.value.size() / 2 : node.value.size());
  put16(out, node.text ? 1 : 0);
  for (char16_t c : node.key) put16(out, c);
  put16(out, 0);
  pad4(out);
  out.insert(out.end(), node.value.begin(), node.value.end());
  for (const Node& child : node.children) emit(out, child);
  const std::size_t length = out.size() - start;
  out[start] = static_cast<std::uint8_t>(length);
  out[start + 1] = static_cast<std::uint8_t>(length >> 8);
}

std::u16string u16(std::string_view ascii_or_utf8) {
  const std::wstring w = internal::widen(ascii_or_utf8);
  return std::u16string(w.begin(), w.end());
}

std::string utf8(const std::u16string& s) {
  return internal::narrow(std::wstring(s.begin(), s.end()));
}

std::vector<std::uint8_t> text_value(std::string_view text) {
  std::vector<std::uint8_t> out;
  for (char16_t c : u16(text)) put16(out, c);
  put16(out, 0);
  return out;
}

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

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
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
  if (size == 0) {
    // Some systems say the resource data rather than its type is missing
    // (1812): either way the file has no version resource.
    const DWORD err = GetLastError();
    if (err == ERROR_RESOURCE_DATA_NOT_FOUND) return Err(WindowsError::from_win32(kResourceTypeNotFound));
    return Err(WindowsError::from_win32(err));
  }
  std::vector<std::uint8_t> data(size);
  if (!GetFileVersionInfoW(wide.c_str(), 0, size, data.data())) return Err(internal::last_error());
  std::size_t next = 0;
  auto root = parse(data.data(), 0, data.size(), &next);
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
          list.push_back(Translation{u16_at(var.value.data() + i),
                                     u16_at(var.value.data() + i + 2)});
        }
        block.translations = std::move(list);
      }
    }
  }
  return block;
}

// Writes the block as the file's version resource (language neutral, id 1).
Status<WindowsError> write_file_version_info(std::string_view path, const VersionBlock& block) {
  QV_ASSIGN_OR_RETURN(std::wstring wide, internal::widen_strict(path));
  Node root;
  root.key = u"VS_VERSION_INFO";
  if (block.fixed) {
    put32(root.value, kFixedSignature);
    put32(root.value, 0x00010000);
    put32(root.value, block.fixed->file_version_ms);
    put32(root.value, block.fixed->file_version_ls);
    put32(root.value, block.fixed->product_version_ms);
    put32(root.value, block.fixed->product_version_ls);
    for (int k = 0; k < 7; ++k) put32(root.value, k == 3 ? VOS_NT_WINDOWS32 : (k == 4 ? VFT_APP : 0));
  }
  if (!block.strings.empty()) {
    Node info;
    info.key = u"StringFileInfo";
    for (const auto& [key, text] : block.strings) {
      const auto slash = key.find('\\');
      const std::u16string table_key = u16(key.substr(0, slash));
      auto table = std::find_if(info.children.begin(), info.children.end(),
                                [&](const Node& n) { return n.key == table_key; });
      if (table == info.children.end()) {
        info.children.push_back(Node{table_key, true, {}, {}});
        table = info.children.end() - 1;
      }
      table->children.push_back(Node{
          u16(slash == std::string::npos ? "" : key.substr(slash + 1)), true, text_value(text), {}});
    }
    root.children.push_back(std::move(info));
  }
  if (block.translations) {
    Node var{u"Translation", false, {}, {}};
    for (const auto& t : *block.translations) {
      put16(var.value, t.language);
      put16(var.value, t.code_page);
    }
    root.children.push_back(Node{u"VarFileInfo", true, {}, {std::move(var)}});
  }
  std::vector<std::uint8_t> bytes;
  emit(bytes, root);

  HANDLE update = BeginUpdateResourceW(wide.c_str(), FALSE);
  if (update == nullptr) return Err(internal::last_error());
  if (!UpdateResourceW(update, MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(1),
                       MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), bytes.data(),
                       static_cast<DWORD>(bytes.size()))) {
    WindowsError e = internal::last_error();
    EndUpdateResourceW(update, TRUE);
    return Err(std::move(e));
  }
  if (!EndUpdateResourceW(update, FALSE)) return Err(internal::last_error());
  return {};
}

std::uint16_t ui_language() {
  const LANGID id = GetUserDefaultUILanguage();
  return id != 0 ? id : 0x0409;
}

}  // namespace qv::platform
