#include "qv/sdk/core.h"

#include <algorithm>

namespace qv::sdk {

std::optional<std::vector<std::string>> ensure_item_files_unchanged(const Item& stored,
                                                                    const Item& submitted) {
  auto sorted = [](const std::vector<ItemFile>& files) {
    std::vector<const ItemFile*> out;
    out.reserve(files.size());
    for (const ItemFile& f : files) out.push_back(&f);
    std::stable_sort(out.begin(), out.end(), [](const ItemFile* a, const ItemFile* b) {
      return a->attributes.id.view() < b->attributes.id.view();
    });
    return out;
  };
  const auto a = sorted(stored.files);
  const auto b = sorted(submitted.files);
  bool same = a.size() == b.size();
  for (size_t i = 0; same && i < a.size(); ++i) same = *a[i] == *b[i];
  same = same && stored.document == submitted.document;
  if (same) return std::nullopt;
  return std::vector<std::string>{
      "cannot modify files or documents through this function. Use the functions under items.files "
      "instead."};
}

SdkCore& sdk_core() {
  static SdkCore* core = [] {
    auto* c = new SdkCore();
    c->fetcher = http_fetcher::ClientHttpFetcher::build();
    return c;
  }();
  return *core;
}

}  // namespace qv::sdk
