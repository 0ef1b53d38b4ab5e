/*
 * Checks how a base, path segments and query pairs become one URL, and how chained with_ calls
 * change a request. The URL cases share one table that compares the whole string, so a change in
 * separators or escaping fails in the case named by its trace. The builder tests chain calls on a
 * temporary HttpRequest and then read its public fields.
 */
#include "qv/http_fetcher/http_request.h"

#include <gtest/gtest.h>

namespace qv::http_fetcher {
namespace {

TEST(BuildRequestUrl, JoinsBaseSegmentsAndQuery) {
  struct Case {
    const char* base;
    std::vector<std::string> segments;
    QueryPairs query;
    const char* want;
  };
  // One slash at the end of the base is absorbed by the joining slash: a base ending in "//" keeps
  // one, giving "//api". An empty segment still gets its separator ("/a//b"), and a pair with an
  // empty key or value still prints its "=".
  const Case kCases[] = {
      {"", {"api", "v1"}, {}, "/api/v1"},
      {"https://h.example", {}, {}, "https://h.example/"},
      {"https://h.example/", {"api"}, {}, "https://h.example/api"},
      {"https://h.example//", {"api"}, {}, "https://h.example//api"},
      {"https://h", {"a", "", "b"}, {}, "https://h/a//b"},
      {"https://h", {"api"}, {{"", "v"}, {"k", ""}}, "https://h/api?=v&k="},
      {"https://h",
       {"vault", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "item-1.x_y~"},
       {{"attrs", "all"}},
       "https://h/vault/ABCDEFGHIJKLMNOPQRSTUVWXYZ/item-1.x_y~?attrs=all"},
      // Outside input cannot add segments, queries or fragments.
      {"https://h",
       {"/x", "a b", "../up"},
       {{"k&x", "v#f=1"}},
       "https://h/%2Fx/a%20b/..%2Fup?k%26x=v%23f%3D1"},
      // A list value keeps its commas; segments and keys do not.
      {"https://h",
       {"a,b"},
       {{"k,", ",accessors,combined-access,a b,"}},
       "https://h/a%2Cb?k%2C=,accessors,combined-access,a%20b,"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(build_request_url(c.base, c.segments, c.query), c.want);
  }
}

TEST(HttpRequest, HeadersReplaceWithoutRegardToCase) {
  auto req = HttpRequest("POST", {"api"})
                 .with_headers({{"Content-Type", "text/plain"}, {"Accept", "*/*"}})
                 .with_headers({{"content-type", "application/json"}});
  // Stop here on a wrong size, because the next check dereferences begin().
  ASSERT_EQ(req.headers.size(), 2u);
  EXPECT_EQ(req.headers.begin()->first, "Accept");
  auto it = req.headers.find("CONTENT-TYPE");
  ASSERT_NE(it, req.headers.end());
  // Replacing a header changes the value but keeps the key as first spelled.
  EXPECT_EQ(it->first, "Content-Type");
  EXPECT_EQ(it->second, "application/json");
}

TEST(HttpRequest, QueryAppendsInOrderAndBodyIsReplaced) {
  auto req = HttpRequest("GET", {"a"})
                 .with_query({{"k", "1"}, {"k", "2"}})
                 .with_query({{"j", "3"}})
                 .with_body({1, 2})
                 .with_body({3});
  // A repeated key is kept as a second pair, whereas the later body discards the earlier one.
  EXPECT_EQ(req.query, (QueryPairs{{"k", "1"}, {"k", "2"}, {"j", "3"}}));
  EXPECT_EQ(req.body, std::vector<uint8_t>{3});
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.path_segments, std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace qv::http_fetcher
