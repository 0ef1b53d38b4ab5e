// File: qv/testing/scoped_env.h
//
// Sets (or, with nullptr, removes) an environment variable for one scope and
// puts the old value back afterwards (test-only).
//   qv::testing::ScopedEnv level("QV_LOG_LEVEL", "trace");
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

namespace qv::testing {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace qv::testing
