// Helpers of the item model tests: parsing literals and capturing log lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "qv/log/logger.h"
#include "qv/model_item/documents.h"
#include "qv/testing/matchers.h"
#include "qv/testing/scoped_env.h"

namespace qv::model_item::testing {

inline json::Value parse(std::string_view text) {
  auto doc = parse_document(text);
  EXPECT_TRUE(doc.has_value()) << text;
  return doc ? std::move(*doc) : json::Value::object();
}

inline std::string compact(const json::Value& v) { return to_compact_text(v); }

// The lines logged while it lives, at warn level and above.
class CapturedLog : public qv::log::LineWriter {
 public:
  CapturedLog() : env_("QV_LOG_LEVEL", "warn") {
    qv::log::LogConfig config;
    config.custom_writer = this;
    auto started = qv::log::start_logger(config);
    EXPECT_TRUE(started.has_value());
    if (started) handle_ = std::move(*started);
  }
  // "LEVEL [target] message" of each line.
  void write_line(std::string_view line) override {
    const auto open = line.find('[');
    const auto close = line.find("] ");
    std::string level(line.substr(0, line.find(' ')));
    lines.push_back(level + " [" + std::string(line.substr(open + 1, close - open - 1)) + "] " +
                    std::string(line.substr(close + 2, line.size() - close - 3)));
  }
  std::vector<std::string> lines;

 private:
  qv::testing::ScopedEnv env_;
  qv::log::LogHandle handle_;
};

}  // namespace qv::model_item::testing
