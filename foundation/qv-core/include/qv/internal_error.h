// File: qv/internal_error.h
//
// The stop for programming errors that callers are required to rule out (never
// for bad input, which is an error value):
//
//   if (kind_ == Kind::kCek) qv::internal_error("no key id here");
//
// It writes "internal error: " and the message to standard error, runs the
// hook a program installed (its logger, say), and aborts.
#pragma once

#include <string_view>

namespace qv {

[[noreturn]] void internal_error(std::string_view message) noexcept;

// Called with the message before the process aborts; one per process.
using InternalErrorHook = void (*)(std::string_view message) noexcept;
void set_internal_error_hook(InternalErrorHook hook) noexcept;

}  // namespace qv
