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
  // The C runtime of Windows has _putenv_s, where an empty value removes.
  static void put(const char* name, const char* value) {
#if defined(_WIN32)
    ::_putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
#endif
  }

 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    put(name, value);
  }
  ~ScopedEnv() { put(name_.c_str(), old_ ? old_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace qv::testing
