// Private: the log records of the item documents' readers and writers. Each
// record names the statement it stands for with one stable target,
// "QV:model\qv-model-item\src\json:" and a line number of its own, so that
// the lines stay the same when this code moves.
#pragma once

#include "qv/log/log.h"

namespace qv::model_item::internal {

template <unsigned Line>
consteval auto json_target() {
  constexpr char kPrefix[] = "QV:model\\qv-model-item\\src\\json:";
  qv::log::detail::FixedTarget<sizeof(kPrefix) + 10> t;
  for (std::size_t i = 0; i + 1 < sizeof(kPrefix); ++i) t.data[t.size++] = kPrefix[i];
  char digits[10];
  int n = 0;
  unsigned line = Line;
  do {
    digits[n++] = static_cast<char>('0' + line % 10);
    line /= 10;
  } while (line != 0);
  while (n > 0) t.data[t.size++] = digits[--n];
  return t;
}

}  // namespace qv::model_item::internal

// Logs one record of the item documents at `level` (kWarn, kError) under the
// statement number `line`; the message is only formatted when it is written.
#define QV_ITEM_LOG(level, line, ...)                                                          \
  do {                                                                                         \
    if (::qv::log::detail::should_dispatch(::qv::log::Level::level)) [[unlikely]] {            \
      static constexpr auto qv_item_target_ = ::qv::model_item::internal::json_target<line>(); \
      ::qv::log::log_record(qv_item_target_.view(), ::qv::log::Level::level, __VA_ARGS__);     \
    }                                                                                          \
  } while (0)
