// Test helper: parse a JSON text, read it with a vocabulary reader and write it
// back. The result is the written text, or "error: " and the reading error.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "qv/json/reader.h"
#include "qv/json/writer.h"
#include "qv/nm/read.h"
#include "qv/nm/write.h"

namespace qv::nm::testing {

struct Case {
  const char* in;
  // The text written back, or "error: " followed by the whole message.
  const char* out;
};

template <class Read, class Write>
std::string through(std::string_view text, Read&& read, Write&& write) {
  json::Reader reader(text);
  auto v = reader.read_document();
  if (!v) return "parse error: " + v.error().to_string();
  auto rec = read(*v);
  if (!rec) return "error: " + std::string(rec.error().message());
  std::string out;
  json::Writer w(out);
  write(w, *rec);
  return out;
}

template <class Read, class Write>
void check_cases(std::initializer_list<Case> cases, Read&& read, Write&& write) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(through(c.in, read, write), c.out);
  }
}

}  // namespace qv::nm::testing
