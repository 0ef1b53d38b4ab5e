// The examples of docs/sdk.md, run as a host runs them: each fenced request
// (`json request`, or `json config` for init_client) under a "### <name>"
// heading goes through the loaded library, and the block after it
// (`json answer` for success, `json error` for failure, none for the empty
// answer) is what it must answer. A documented text "<...>" stands for any
// text; everything else is compared whole.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "qv/stand_in_sdk_host/sdk_library.h"
#include "sdk_host.h"

namespace qv::invocations_e2e {

struct DocumentedExample {
  bool config = false;  // init_client rather than invoke
  std::string request;
  std::string answer;  // empty: the empty answer
  bool fails = false;  // the answer is a failure's (-1)
};

// The examples under the heading "### <name>" of `markdown`, in order.
inline std::vector<DocumentedExample> documented_examples(std::string_view markdown,
                                                          std::string_view name) {
  std::vector<DocumentedExample> out;
  std::istringstream in{std::string(markdown)};
  std::string line, block, kind;
  bool inside = false, fenced = false;
  while (std::getline(in, line)) {
    if (fenced) {
      if (line != "```") {
        block += line;
        continue;
      }
      fenced = false;
      if (kind == "request" || kind == "config") {
        out.push_back({.config = kind == "config", .request = block});
      } else if (!out.empty()) {
        out.back().answer = block;
        out.back().fails = kind == "error";
      }
      continue;
    }
    if (line.rfind("#", 0) == 0) inside = line == "### " + std::string(name);
    if (inside && line.rfind("```json ", 0) == 0) {
      fenced = true;
      kind = line.substr(8);
      block.clear();
    }
  }
  return out;
}

// Whether `actual` is `documented`, a documented "<...>" text matching any text.
inline bool matches(const nlohmann::json& documented, const nlohmann::json& actual) {
  if (documented.is_string()) {
    const auto& s = documented.get_ref<const std::string&>();
    if (s.size() >= 2 && s.front() == '<' && s.back() == '>') return actual.is_string();
  }
  if (documented.is_object()) {
    if (!actual.is_object() || actual.size() != documented.size()) return false;
    for (auto it = documented.begin(); it != documented.end(); ++it)
      if (!actual.contains(it.key()) || !matches(it.value(), actual[it.key()])) return false;
    return true;
  }
  if (documented.is_array()) {
    if (!actual.is_array() || actual.size() != documented.size()) return false;
    for (size_t i = 0; i < documented.size(); ++i)
      if (!matches(documented[i], actual[i])) return false;
    return true;
  }
  return documented == actual;
}

// Runs the examples of each named section with `client_id` in place of the
// documented client id 0 and `token` for a configuration's
// "<service account token>"; each section must have one.
inline void expect_documented_examples(const stand_in_sdk_host::SdkLibrary& library,
                                       const std::string& client_id, const std::string& token,
                                       std::initializer_list<std::string_view> sections) {
  const std::string markdown = read_file(QV_SDK_DOCS);
  for (std::string_view section : sections) {
    const auto examples = documented_examples(markdown, section);
    EXPECT_FALSE(examples.empty()) << "no example under ### " << section;
    for (const DocumentedExample& e : examples) {
      SCOPED_TRACE(std::string(section) + ": " + e.request);
      nlohmann::json request = nlohmann::json::parse(e.request);
      stand_in_sdk_host::HostAnswer a;
      if (e.config) {
        if (request["serviceAccountToken"] == "<service account token>")
          request["serviceAccountToken"] = token;
        a = library.init_client(request.dump());
        if (a.code == 0) {
          EXPECT_FALSE(a.text.empty());
          EXPECT_EQ(a.text.find_first_not_of("0123456789"), std::string::npos) << a.text;
          (void)library.release_client(a.text);
          EXPECT_TRUE(e.answer.empty()) << "answered " << a.text;
          continue;
        }
      } else {
        auto& invocation = request["invocation"];
        if (invocation.contains("clientId") && invocation["clientId"] == 0)
          invocation["clientId"] = nlohmann::json::parse(client_id);
        a = library.invoke(request.dump());
      }
      EXPECT_EQ(a.code, e.fails ? -1 : 0) << a.text;
      if (e.answer.empty()) {
        EXPECT_EQ(a.text, "");
      } else {
        const auto actual = nlohmann::json::parse(a.text, nullptr, /*allow_exceptions=*/false);
        EXPECT_TRUE(matches(nlohmann::json::parse(e.answer), actual)) << "answered " << a.text;
      }
    }
  }
}

}  // namespace qv::invocations_e2e
