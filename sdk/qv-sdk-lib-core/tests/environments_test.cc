// An Environment's variables for a signed-in client, over a routed sender
// serving a seeded account: the requests in their order, and what each
// failing step gives the host.
#include "direct_routes.h"
#include "seeded_account.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::invocations {
namespace {

using item_ops::testing::item_line;
using item_ops::testing::kKeysetsLine;
using item_ops::testing::Served;
using item_ops::testing::vault_line;
using k7::HttpStatusKind;
using k7::K7ClientError;
using k7::K7ClientErrorKind;

const std::string kEnv = "env0env0env0env0env0env0e1";
const std::string kItem = "item0item0item0item0item01";
const std::string kOverviewsLine = "GET /api/v1/vault/" + kEnv + "/items/overviews";

constexpr std::string_view kDetails =
    R"({"sections":[{"name":"","title":"","fields":[)"
    R"({"t":"TOKEN","n":"a","k":"concealed","v":"t0k"},{"t":"HOST","n":"b","k":"string","v":"db"}]}]})";

struct Environment {
  std::string type = "D";
  bool combined_access = true;
  bool openable = true;
  std::vector<std::string> trashed = {"N"};  // one item per entry
};

// The account with the Environment served; `s` is made afresh per case.
std::unique_ptr<Served> serve(const Environment& e) {
  auto s = std::make_unique<Served>();
  s->account.add_vault({.id = kEnv,
                        .type = e.type,
                        .attrs_json = R"({"name":"Env"})",
                        .combined_access = e.combined_access,
                        .openable = e.openable});
  s->serve();
  std::string items;
  for (std::size_t n = 0; n < e.trashed.size(); ++n) {
    const std::string id = kItem.substr(0, 25) + std::to_string(n + 1);
    if (n) items += ",";
    items += s->account.item_json(kEnv, id, e.trashed[n], R"({"title":"Env"})", kDetails, "003");
    s->sender->on(item_line(kEnv, id),
                  s->account.item_details_json(kEnv, id, e.trashed[n], R"({"title":"Env"})",
                                               kDetails, "003"));
  }
  s->sender->on(kOverviewsLine,
                R"({"contentVersion":1,"batchComplete":true,"items":[)" + items + "]}");
  return s;
}

// The answer text, or "<kind>: <message>".
std::string run(Served& s, std::string id = kEnv) {
  auto r = environment_variables(*s.api, sdk::EnvironmentsGetVariablesParams{std::move(id)});
  if (!r) return std::string(sdk::to_text(r.error().kind())) + ": " + r.error().message();
  return std::string(r->view());
}

TEST(EnvironmentVariables, ReadsTheOneItemAfterTheVaultAndItsOverviews) {
  auto s = serve({});
  EXPECT_EQ(run(*s), R"({"variables":[{"name":"TOKEN","value":"t0k","masked":true},)"
                     R"({"name":"HOST","value":"db","masked":false}]})");
  const std::string item = kItem.substr(0, 25) + "1";
  EXPECT_EQ(s->sender->lines(),
            (std::vector<std::string>{vault_line(kEnv), kOverviewsLine, std::string(kKeysetsLine),
                                      item_line(kEnv, item)}));
}

TEST(EnvironmentVariables, NothingIsSentForABadIdentifier) {
  auto s = serve({});
  EXPECT_EQ(run(*s, "Env0env0env0env0env0env0e1"),
            "InvalidConfiguration: invalid user input: encountered the following errors: the "
            "provided ID is not in a valid format");
  EXPECT_TRUE(s->sender->lines().empty());
}

struct FailureCase {
  const char* what;
  Environment environment;
  std::function<void(Served&)> arrange;
  std::string answer;
};

K7ClientError of(K7ClientErrorKind kind) { return K7ClientError::of(kind); }
K7ClientError of(HttpStatusKind status) { return K7ClientError::of(status); }

TEST(EnvironmentVariables, EachStepsFailure) {
  const std::string item = kItem.substr(0, 25) + "1";
  const std::string unexpected =
      "ItemApi: An unexpected error occurred while processing the request";
  const std::string fetching =
      "ItemApi: An unexpected error occured while fetching the Environment";
  const std::vector<FailureCase> cases = {
      {"vault not found",
       {},
       [](Served& s) { s.sender->fail(vault_line(kEnv), of(HttpStatusKind::kNotFound)); },
       "ItemApi: Environment was not found"},
      {"vault rate limited",
       {},
       [](Served& s) { s.sender->fail(vault_line(kEnv), of(HttpStatusKind::kRateLimited)); },
       "RateLimitExceeded: performing an Environment operation: rate limit exceeded"},
      {"vault fetch otherwise",
       {},
       [](Served& s) {
         s.sender->fail(vault_line(kEnv), of(K7ClientErrorKind::kDesktopSessionExpired));
       },
       unexpected},
      {"an ordinary vault",
       {.type = "U"},
       nullptr,
       "ItemApi: provided ID does not correspond to an Environment"},
      {"overviews rate limited",
       {},
       [](Served& s) { s.sender->fail(kOverviewsLine, of(HttpStatusKind::kRateLimited)); },
       unexpected},
      {"two items",
       {.trashed = {"N", "N"}},
       nullptr,
       "ItemApi: An unexpected error occurred as the Environment appears to be corrupted"},
      {"no combined access",
       {.combined_access = false},
       nullptr,
       "ItemApi: combined access field is missing"},
      {"the keysets do not come",
       {},
       [](Served& s) { s.sender->fail(std::string(kKeysetsLine), of(HttpStatusKind::kForbidden)); },
       "ItemApi: unlocking Environment: you do not have the right permissions to perform this "
       "action: performing a vault operation"},
      {"item not found",
       {},
       [item](Served& s) { s.sender->fail(item_line(kEnv, item), of(HttpStatusKind::kNotFound)); },
       fetching},
      {"item rate limited",
       {},
       [item](Served& s) {
         s.sender->fail(item_line(kEnv, item), of(HttpStatusKind::kRateLimited));
       },
       "RateLimitExceeded: performing an Environment operation: rate limit exceeded"},
      {"desktop session expired on the item",
       {},
       [item](Served& s) {
         s.sender->fail(item_line(kEnv, item), of(K7ClientErrorKind::kDesktopSessionExpired));
       },
       "DesktopSessionExpired: session expired"},
      {"archived item", {.trashed = {"Y"}}, nullptr, "ItemApi: item is not in an active state"},
      {"deleted item", {.trashed = {"D"}}, nullptr, "ItemApi: item is not in an active state"},
      {"a key the account cannot open",
       {.openable = false},
       nullptr,
       "ItemApi: error decrypting item details"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = serve(c.environment);
    if (c.arrange) c.arrange(*s);
    EXPECT_EQ(run(*s), c.answer);
  }
}

// An empty Environment answers before its vault key is needed.
TEST(EnvironmentVariables, AnEmptyEnvironmentNeedsNoKey) {
  for (bool combined_access : {true, false}) {
    SCOPED_TRACE(combined_access);
    auto s = serve({.combined_access = combined_access, .trashed = {}});
    EXPECT_EQ(run(*s), R"({"variables":[]})");
    EXPECT_EQ(s->sender->lines(), (std::vector<std::string>{vault_line(kEnv), kOverviewsLine}));
  }
}

}  // namespace
}  // namespace qv::invocations
