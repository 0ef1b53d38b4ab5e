// File: qv/nm/raw_json.h
//
// A JSON value the host carries without reading it into a record of its own (the
// payloads whose vocabulary is not built here). It holds the value's exact bytes
// and is written back unchanged.
//
//   RawJson r(R"({"type":"qvhIsLocked"})");
//   r.text();   // the bytes as received
#pragma once

#include <string>
#include <string_view>

namespace qv::nm {

class RawJson {
 public:
  RawJson() : text_("null") {}
  explicit RawJson(std::string text) : text_(std::move(text)) {}
  std::string_view text() const { return text_; }
  friend bool operator==(const RawJson&, const RawJson&) = default;

 private:
  std::string text_;
};

}  // namespace qv::nm
