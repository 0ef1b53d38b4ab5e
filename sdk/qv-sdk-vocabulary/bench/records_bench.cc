// Reading a 100-item ItemsCreateAll request into its records and writing a
// 100-item ItemsCreateAll answer, against nlohmann::json parsing and dumping
// the same texts. Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "qv/sdk/answers.h"
#include "qv/sdk/invocation.h"

namespace {

using namespace qv::sdk;

constexpr int kItems = 100;

std::string create_all_request() {
  std::string params;
  for (int i = 0; i < kItems; ++i) {
    if (i) params += ',';
    std::string n = std::to_string(i);
    params +=
        R"({"category":"Login","vaultId":"vault-)" + n + R"(","title":"Item \")" + n +
        R"(\" title",)"
        R"("fields":[{"id":"username","title":"username","fieldType":"Text","value":"user)" +
        n +
        R"(@example.com"},)"
        R"({"id":"password","title":"password","fieldType":"Concealed","value":"pa$$w0rd-)" +
        n +
        R"("},)"
        R"({"id":"otp","title":"one-time password","sectionId":"s1","fieldType":"Totp","value":"otpauth://totp/x?secret=JBSWY3DPEHPK3PXP"}],)"
        R"("sections":[{"id":"s1","title":"Security"}],"notes":"Some notes\nwith a line break",)"
        R"("tags":["work","bench"],"websites":[{"url":"https://login.example.com","label":"site","autofillBehavior":"AnywhereOnWebsite"}]})";
  }
  return R"({"invocation":{"clientId":1,"parameters":{"name":"ItemsCreateAll","parameters":{"vault_id":"vault-0","params":[)" +
         params + "]}}}}";
}

ItemsCreateAllResponse create_all_answer() {
  auto inv = read_invoke_parameters(create_all_request());
  const auto& req =
      std::get<ItemsCreateAllParams>(std::get<AuthenticatedCall>(inv->form).invocation);
  ItemsCreateAllResponse out;
  int i = 0;
  for (const ItemCreateParams& p : req.params) {
    Item item;
    item.id = qv::SharedString::copy_of("item-" + std::to_string(i++));
    item.title = p.title;
    item.category = p.category;
    item.vault_id = p.vault_id;
    item.fields = clone(*p.fields);
    item.sections = *p.sections;
    item.notes = p.notes->clone();
    item.tags = *p.tags;
    item.websites = *p.websites;
    item.version = 1;
    item.created_at = {.year = 2024, .month = 5, .day = 1, .hour = 9, .minute = 3, .second = 7};
    item.updated_at = item.created_at;
    out.individual_responses.push_back({std::move(item), std::nullopt});
  }
  return out;
}

void BM_ReadCreateAll(benchmark::State& state) {
  const std::string text = create_all_request();
  for (auto _ : state) {
    auto inv = read_invoke_parameters(text);
    benchmark::DoNotOptimize(inv);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadCreateAll);

void BM_ReadCreateAll_Nlohmann(benchmark::State& state) {
  const std::string text = create_all_request();
  for (auto _ : state) {
    auto j = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadCreateAll_Nlohmann);

void BM_WriteCreateAll(benchmark::State& state) {
  const ItemsCreateAllResponse answer = create_all_answer();
  size_t bytes = 0;
  for (auto _ : state) {
    auto text = finish(Answer::kCreatedItems, answer);
    bytes = text->view().size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteCreateAll);

void BM_WriteCreateAll_Nlohmann(benchmark::State& state) {
  const auto text = finish(Answer::kCreatedItems, create_all_answer());
  const nlohmann::ordered_json j = nlohmann::ordered_json::parse(text->view());
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out = j.dump();
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteCreateAll_Nlohmann);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto ratio = [&](const char* ours, const char* theirs, const char* what) {
      if (times_.count(ours) && times_.count(theirs) && times_[ours] > 0)
        std::printf("%s: %.2fx the throughput of nlohmann::json\n", what,
                    times_[theirs] / times_[ours]);
    };
    ratio("BM_ReadCreateAll", "BM_ReadCreateAll_Nlohmann",
          "reading the 100-item ItemsCreateAll request (records vs parse)");
    ratio("BM_WriteCreateAll", "BM_WriteCreateAll_Nlohmann",
          "writing the 100-item ItemsCreateAll answer (records vs dump)");
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
