// The URL parser on any input, alone and against a base: a URL that parses
// serializes to an href that parses again to the same href (the parser's
// output is a fixed point) with the same origin, and its hash and host appear
// in that href.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "qv/url/url.h"

namespace {

[[noreturn]] void broken(const char* what, std::string_view href) {
  std::fprintf(stderr, "url fuzz invariant broken: %s: %.*s\n", what, static_cast<int>(href.size()),
               href.data());
  std::abort();
}

void check(const qv::url::Url& url) {
  const std::string href = url.href();
  auto again = qv::url::parse(href);
  if (!again) broken("the href does not parse", href);
  if (again->href() != href) broken("the href parses to another href", href);
  if (again->origin() != url.origin()) broken("the origin changed", href);
  // The href is made of its parts.
  if (href.rfind(url.protocol(), 0) != 0) broken("the href does not start with the protocol", href);
  // (An empty query or fragment shows as "" in search and hash, yet keeps
  // its "?" or "#" in the href.)
  const std::string hash = url.hash();
  if (!hash.empty() && (href.size() < hash.size() ||
                        href.compare(href.size() - hash.size(), hash.size(), hash) != 0))
    broken("the href does not end with the hash", href);
  if (url.has_host() && href.find(url.hostname()) == std::string::npos)
    broken("the href lacks the host", href);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto url = qv::url::parse(input)) check(*url);
  static const auto base = qv::url::parse("https://user:pw@example.com:8080/a/b/c?q=1#frag");
  if (!base) std::abort();
  if (auto url = qv::url::parse(input, &*base)) check(*url);
  return 0;
}
