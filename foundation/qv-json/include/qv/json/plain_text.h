// File: qv/json/plain_text.h
//
// The reader's scan for a string's plain content, for a reader outside this
// library that takes plain strings straight from a JSON text:
//
//   bool non_ascii = false;
//   std::size_t end = qv::json::plain_run_end(text, after_quote, non_ascii);
//   // text[end] is '"', '\\' or a control byte, or end == text.size()
#pragma once

#include <cstddef>
#include <string_view>

namespace qv::json {

// The offset of the first byte from `from` on that ends a run of plain
// string content ('"', '\\' or a control byte below 0x20), or text.size();
// sets `non_ascii` when a byte above 0x7F was passed (false on entry).
std::size_t plain_run_end(std::string_view text, std::size_t from, bool& non_ascii);

}  // namespace qv::json
