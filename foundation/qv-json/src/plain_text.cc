#include "qv/json/plain_text.h"

#include "plain_run.h"

namespace qv::json {

std::size_t plain_run_end(std::string_view text, std::size_t from, bool& non_ascii) {
  return internal::plain_run<true>(text.data(), from, text.size(), non_ascii);
}

}  // namespace qv::json
