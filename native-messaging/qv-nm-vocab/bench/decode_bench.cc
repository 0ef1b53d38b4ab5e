// Decode-and-read of a browser request carrying page details (the largest
// message the host reads often), against parsing the same text with nlohmann.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

#include "qv/ipc/frame.h"
#include "qv/nm/decode.h"
#include "qv/nm/write.h"

namespace {

// A page of `frames` frames with `fields` fields each, in the shape the browser
// extension sends: most optional members present, a few data attributes.
std::string page_details_request(int frames, int fields) {
  std::string s =
      R"({"callbackId":4711,"clientInfo":{"pid":1234,"session":{"type":"Browser"}},)"
      R"("invocation":{"type":"NmCollectedPageDetails","content":{"collectedPageDetails":{"frames":[)";
  for (int f = 0; f < frames; ++f) {
    if (f) s += ',';
    s += R"({"direction":"ltr","fields":[)";
    for (int i = 0; i < fields; ++i) {
      std::string n = std::to_string(f * 1000 + i);
      if (i) s += ',';
      s +=
          R"({"autocompleteType":"username","formQvid":)" + std::to_string(f) +
          R"(,"htmlClass":"input form-control input-lg","htmlId":"login-)" + n +
          R"(","htmlName":"login[)" + n +
          R"(]","isActive":true,"isAriaDisabled":false,"isAriaHasPopup":false,"isAriaHidden":false,)"
          R"("isChecked":false,"isDisabled":false,"isHidden":false,"isReadOnly":false,"isUserEdited":false,)"
          R"("label":"Email or username","labelAria":null,"labelData":"","labelBefore":"Sign in to your account",)"
          R"("labelAfter":"Forgot password?","maxLength":524288,"minLength":0,"qvid":)" +
          n + R"(,"placeholder":"you@example.com","tabIndex":)" + std::to_string(i) +
          R"(,"title":"","type":"email","value":"","dataAttributes":{"data-testid":"login-input",)"
          R"("data-qa":"username"},"textContent":"ignored by the host"})";
    }
    s +=
        R"(],"forms":[{"headerText":"Sign in","htmlAction":"https://example.com/session",)"
        R"("htmlId":"login","htmlMethod":"post","htmlName":"login","qvid":)" +
        std::to_string(f) +
        R"(,"textContent":"Sign in Email Password Remember me"}],)"
        R"("origin":{"type":"url","content":{"origin":"https://example.com","pathName":"/login"}},)"
        R"("title":"Sign in - Example","uuid":"6f1c2b7e-)" +
        std::to_string(f) + R"("})";
  }
  s += R"(],"unparsedUrl":"https://example.com/login?next=%2F","title":"Sign in - Example"}}}})";
  return s;
}

const std::string& body() {
  static const std::string b = [] {
    // About 100 KB: five frames of 30 fields.
    return page_details_request(5, 30);
  }();
  return b;
}

std::string framed(const std::string& b) {
  std::vector<unsigned char> out;
  (void)qv::ipc::append_frame(out, b, qv::ipc::kMaxIncomingBody);
  return std::string(out.begin(), out.end());
}

// The engine's own tree build of the same bytes: the baseline of the ratio.
double g_tree_seconds = 0;
void BM_TreeBuild(benchmark::State& state) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto v = qv::ipc::parse_body(body());
    benchmark::DoNotOptimize(v);
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  g_tree_seconds = spent.count() / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body().size()));
}
BENCHMARK(BM_TreeBuild);

// Frame decode and the whole request read into its records. The counter
// vs_tree_build is its throughput over the tree build's (1.0: as fast).
void BM_DecodeBrowserMessage(benchmark::State& state) {
  const std::string frame = framed(body());
  qv::ipc::FrameDecoder decoder(qv::ipc::kMaxIncomingBody);
  qv::ipc::ReadBuffer buf(qv::ipc::buffer_limit_for(qv::ipc::kMaxIncomingBody));
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    buf.append(frame);
    auto msg = qv::nm::decode_browser_message(decoder, buf);
    if (!msg || !*msg || !std::holds_alternative<qv::nm::NmhRequest>((*msg)->message))
      state.SkipWithError("request did not decode");
    benchmark::DoNotOptimize(msg);
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  const double per_message = spent.count() / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body().size()));
  state.counters["body_bytes"] = static_cast<double>(body().size());
  if (g_tree_seconds > 0) state.counters["vs_tree_build"] = g_tree_seconds / per_message;
}
BENCHMARK(BM_DecodeBrowserMessage);

// The request read above written again, as the host forwards it.
void BM_WriteBrowserRequest(benchmark::State& state) {
  const std::string frame = framed(body());
  qv::ipc::FrameDecoder decoder(qv::ipc::kMaxIncomingBody);
  qv::ipc::ReadBuffer buf(qv::ipc::buffer_limit_for(qv::ipc::kMaxIncomingBody));
  buf.append(frame);
  auto msg = qv::nm::decode_browser_message(decoder, buf);
  if (!msg || !*msg || !std::holds_alternative<qv::nm::NmhRequest>((*msg)->message)) {
    state.SkipWithError("request did not decode");
    return;
  }
  const auto& request = std::get<qv::nm::NmhRequest>((*msg)->message);
  for (auto _ : state) {
    std::string out = qv::nm::write_nmh_request(request);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body().size()));
}
BENCHMARK(BM_WriteBrowserRequest);

// Baseline: only parsing the same text into nlohmann's tree.
void BM_NlohmannParse(benchmark::State& state) {
  for (auto _ : state) {
    auto j = nlohmann::json::parse(body());
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body().size()));
}
BENCHMARK(BM_NlohmannParse);

}  // namespace

BENCHMARK_MAIN();
