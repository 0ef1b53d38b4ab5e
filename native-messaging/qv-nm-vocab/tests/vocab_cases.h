// Test helper: a JSON text read by a type's description from its tree in
// place and consumed (the vocabulary's readers work on the buffered request)
// and written back; accepted input must also read straight from text. The
// outcome is the written text, or "error: " and the message (no position).
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "qv/json/codec.h"
#include "qv/json/reader.h"
#include "qv/nm/json.h"

namespace qv::nm::testing {

struct VocabCase {
  const char* in;
  // The text written back, or "error: " and the whole message.
  const char* out;
  // Set where the consuming tree reader differs: it takes {"Name": {}} as a
  // unit name.
  const char* consumed = nullptr;
};

template <class T>
std::string outcome(const json::Result<T>& r) {
  if (!r) return "error: " + std::string(r.error().message());
  return json::to_json(*r);
}

template <class T>
std::string read_in_place(std::string_view text) {
  json::Reader reader(text);
  auto v = reader.read_document();
  if (!v) return "parse error: " + v.error().to_string();
  return outcome(json::from_value<T>(*v));
}

template <class T>
std::string read_consumed(std::string_view text) {
  json::Reader reader(text);
  auto v = reader.read_document();
  if (!v) return "parse error: " + v.error().to_string();
  return outcome(json::from_value<T>(std::move(*v)));
}

template <class T>
void expect_cases(std::initializer_list<VocabCase> cases) {
  for (const VocabCase& c : cases) {
    SCOPED_TRACE(c.in);
    std::string in_place = read_in_place<T>(c.in);
    EXPECT_EQ(in_place, c.out);
    EXPECT_EQ(read_consumed<T>(c.in), c.consumed ? c.consumed : c.out);
    // Accepted input: straight from text gives the same value (its errors
    // are the text reader's own), and the written value reads back to itself.
    if (!in_place.starts_with("error")) {
      EXPECT_EQ(outcome(json::from_json<T>(c.in)), in_place) << "text reader";
      EXPECT_EQ(read_in_place<T>(in_place), in_place);
    }
  }
}

}  // namespace qv::nm::testing
