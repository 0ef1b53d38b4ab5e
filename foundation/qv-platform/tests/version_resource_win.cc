// A version resource encoder of the tests' own, apart from the back end's
// reader, so that reading back what it wrote checks the reader.
#include "version_resource_win.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "internal_win.h"
#include "qv/text.h"

namespace qv::platform::test {

namespace {

// A tree of nodes: length, value length, type (0 binary, 1 text), a
// NUL-terminated UTF-16 key, the value and the children, each part aligned
// to four bytes.
struct Node {
  std::u16string key;
  bool text = false;
  std::vector<std::uint8_t> value;  // text values as UTF-16LE with their NUL
  std::vector<Node> children;
};

constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;

void put16(std::vector<std::uint8_t>& out, std::size_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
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

std::u16string u16(std::string_view utf8) { return qv::to_utf16(utf8); }

std::vector<std::uint8_t> text_value(std::string_view text) {
  std::vector<std::uint8_t> out;
  for (char16_t c : u16(text)) put16(out, c);
  put16(out, 0);
  return out;
}

}  // namespace

Status<WindowsError> write_version_resource(std::string_view path, const VersionBlock& block) {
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
    for (int k = 0; k < 7; ++k)
      put32(root.value, k == 3 ? VOS_NT_WINDOWS32 : (k == 4 ? VFT_APP : 0));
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
      table->children.push_back(Node{u16(slash == std::string::npos ? "" : key.substr(slash + 1)),
                                     true,
                                     text_value(text),
                                     {}});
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

}  // namespace qv::platform::test
