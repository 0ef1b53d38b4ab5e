#include "qv/json/plain_text.h"

#include "plain_run.h"

namespace qv::json {

std::size_t plain_run_end(std::string_view text, std::size_t from, bool& non_ascii) {
  // The common short ASCII string first, as the reader's walk takes it.
  if (from > 0) {
    if (const std::size_t quote = internal::short_ascii_run(text.data(), from, text.size());
        quote != 0)
      return quote;
  }
  return internal::plain_run<true>(text.data(), from, text.size(), non_ascii);
}

}  // namespace qv::json
