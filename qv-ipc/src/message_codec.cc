#include "qv/ipc/message_codec.h"

#include <ostream>

#include "qv/json/reader.h"
#include "qv/log/redact.h"

namespace qv::ipc {

std::string debug_string(const MessageCodecError& e) {
  switch (e.kind()) {
    case MessageCodecErrorKind::kIo:
      return "Io(" + log::io_error_debug(*e.io_error()) + ")";
    case MessageCodecErrorKind::kJson: {
      std::string out = "Json(\"";
      for (char c : e.json_error()->to_string()) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
      }
      return out + "\")";
    }
    case MessageCodecErrorKind::kMsgTooBig:
      return "MsgTooBig";
  }
  return "MsgTooBig";
}

std::ostream& operator<<(std::ostream& os, const MessageCodecError& e) {
  return os << debug_string(e);
}

json::Result<json::Value> parse_body(std::string_view body) {
  json::Reader reader(body);
  return reader.read_document();
}

std::optional<std::uint64_t> find_callback_id(const json::Value& value) {
  constexpr std::uint64_t kMaxSafe = (std::uint64_t{1} << 53) - 1;
  std::vector<const json::Value*> stack{&value};
  while (!stack.empty()) {
    const json::Value* top = stack.back();
    stack.pop_back();
    if (!top->is_object()) return std::nullopt;
    for (const json::Member& m : top->members()) {
      if (m.key() == "callbackId") {
        if (m.value.is_u64() && m.value.as_u64() <= kMaxSafe) return m.value.as_u64();
        break;  // any other value ends the walk of this object
      }
      if (m.value.is_object()) stack.push_back(&m.value);
    }
  }
  return std::nullopt;
}

}  // namespace qv::ipc
