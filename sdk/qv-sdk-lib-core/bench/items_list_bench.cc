// ItemsList of a 1,000-item vault as a host runs it (the library loaded with
// dlopen, one signed-in client, HTTPS on loopback), alternated with the
// stand-in's own serving of the same overviews answer without a session.
// Every answer is checked: the listing holds the 1,000 titles, the served
// answer is the stand-in's.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_account.h"

namespace {

using qv::invocations_bench::BenchAccount;
using qv::invocations_bench::occurrences;
using qv::invocations_bench::seconds_per;

constexpr int kItems = 1000;
const std::string kVault = "benchvau1t0000000000000000";

BenchAccount& account() {
  static BenchAccount* a = [] {
    auto* made = new BenchAccount("items-list", kVault);
    for (int i = 0; i < kItems; ++i) {
      // 26 characters, the number zero-padded on its left so that no two
      // collide.
      const std::string n = std::to_string(i);
      const std::string id = "item" + std::string(22 - n.size(), '0') + n;
      made->put_item(id,
                     R"({"title":"Item )" + std::to_string(i) +
                         R"(","url":"https://example.com","tags":["bench"]})",
                     R"({"notesPlain":"n"})");
    }
    made->sign_in();
    return made;
  }();
  return *a;
}

void BM_ItemsList1000(benchmark::State& state) {
  BenchAccount& a = account();
  const std::string request =
      a.request("ItemsList", R"({"vault_id":")" + kVault + R"(","filters":[]})");
  const qv::k7::K7Connection connection = a.served_connection();
  const std::string url = a.server->base_url() + "api/v1/vault/" + kVault + "/items/overviews";
  auto listed = [&] {
    auto text = a.invoke(request);
    if (!text) return false;
    if (occurrences(*text, R"("title":"Item )") != kItems)
      return qv::bench::fail("the listing does not hold the vault's 1,000 titles"), false;
    return true;
  };
  auto served = [&] {
    auto r = qv::k7::k7_send_http_request(connection, url, "GET", {}, {});
    if (!r) return qv::bench::fail(qv::k7::to_text(r.error())), false;
    if (r->size() < kItems * 100) return qv::bench::fail("the served listing is short"), false;
    return true;
  };
  for (auto _ : state) {
    const auto m = qv::bench::alternate(
        7, [&] { return seconds_per(3, listed); }, [&] { return seconds_per(3, served); });
    state.counters["ms"] = m.ours * 1e3;
    qv::bench::row("ItemsList, 1,000 items (vs the stand-in serving the listing)", m.ours * 1e3,
                   m.anchor * 1e3, "ms", "<= 2x");
  }
}
BENCHMARK(BM_ItemsList1000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

QV_BENCH_MAIN();
