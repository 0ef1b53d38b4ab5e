// Decode-and-read of a browser request carrying page details (the largest
// message the host reads often), against the engine's own tree build of the
// same text and against parsing it with nlohmann. The table's rows take the
// request of 1 to 500 frames with every object's members in three orders:
// the reader's own (the order the host writes the request in), reversed, and
// shuffled.
#include <benchmark/benchmark.h>
#include <time.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "qv/bench/table.h"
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

double cpu_now() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Whether `msg` is the whole request page_details_request(frames, 30) holds:
// its callback id, the page details' frames of 30 fields each, the last
// field's id and the URL.
bool read_whole_request(const qv::nm::BrowserMessage& msg, int frames) {
  const auto* request = std::get_if<qv::nm::NmhRequest>(&msg.message);
  if (request == nullptr || request->callback_id != 4711) return false;
  const auto* page = std::get_if<qv::nm::NmCollectedPageDetailsRequest>(&request->invocation);
  if (page == nullptr) return false;
  const qv::nm::CollectedPageDetails& d = page->collected_page_details;
  if (d.frames.size() != static_cast<size_t>(frames) ||
      d.unparsed_url != "https://example.com/login?next=%2F")
    return false;
  for (const qv::nm::Frame& f : d.frames)
    if (f.fields.size() != 30) return false;
  const auto last = d.frames.back().fields.back().view().html_id;
  return last && *last == "login-" + std::to_string((frames - 1) * 1000 + 29);
}

// A check of the timed work failed: no row, and the run fails.
void failed(benchmark::State& state, const std::string& why) {
  qv::bench::fail(why);
  state.SkipWithError("a check of the timed work failed");
}

enum class Order { kOwn, kReversed, kShuffled };

// Every object's members of `v` reversed or shuffled (a fixed seed), deep.
void reorder(nlohmann::ordered_json& v, Order order, std::mt19937& rng) {
  if (v.is_array()) {
    for (auto& e : v) reorder(e, order, rng);
    return;
  }
  if (!v.is_object()) return;
  std::vector<std::pair<std::string, nlohmann::ordered_json>> members;
  for (auto& [k, e] : v.items()) members.emplace_back(k, std::move(e));
  if (order == Order::kReversed) std::reverse(members.begin(), members.end());
  if (order == Order::kShuffled) std::shuffle(members.begin(), members.end(), rng);
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (auto& [k, e] : members) {
    reorder(e, order, rng);
    out[k] = std::move(e);
  }
  v = std::move(out);
}

// The request of `frames` frames with its members in `order`. The reader's
// own order is the one the host writes the request it read in (what it
// does not keep left out); the others reorder that text.
std::optional<std::string> request_in(int frames, Order order) {
  const std::string text = page_details_request(frames, 30);
  qv::ipc::FrameDecoder decoder(qv::ipc::kMaxIncomingBody);
  qv::ipc::ReadBuffer buf(qv::ipc::buffer_limit_for(qv::ipc::kMaxIncomingBody));
  buf.append(framed(text));
  auto msg = qv::nm::decode_browser_message(decoder, buf);
  if (!msg || !*msg || !read_whole_request(**msg, frames)) return std::nullopt;
  std::string own = qv::nm::write_nmh_request(std::get<qv::nm::NmhRequest>((*msg)->message));
  if (order == Order::kOwn) return own;
  auto tree = nlohmann::ordered_json::parse(own);
  std::mt19937 rng(11);
  reorder(tree, order, rng);
  return tree.dump();
}

// Decode-and-read against the tree build of the same text, alternated
// (thread CPU, medians of seven samples of 20 ms or so each), for each frame
// count and member order; the rows are speeds (the body's bytes over the
// time), so that the ratio is decode-and-read's speed over the tree build's.
void BM_DecodeVsTreeBuildRows(benchmark::State& state) {
  constexpr int kFrames[] = {1, 10, 100, 500};
  constexpr struct {
    Order order;
    const char* name;
    const char* goal;
  } kOrders[] = {{Order::kOwn, "own order", ">= 0.9x"},
                 {Order::kReversed, "members reversed", ">= 0.8x"},
                 {Order::kShuffled, "members shuffled", ">= 0.8x"}};
  for (auto _ : state) {
    for (const int frames : kFrames) {
      for (const auto& o : kOrders) {
        const std::optional<std::string> text = request_in(frames, o.order);
        if (!text) return failed(state, "the browser request did not decode whole");
        const std::string frame = framed(*text);
        qv::ipc::FrameDecoder decoder(qv::ipc::kMaxIncomingBody);
        qv::ipc::ReadBuffer buf(qv::ipc::buffer_limit_for(qv::ipc::kMaxIncomingBody));
        const size_t members = nlohmann::json::parse(*text).size();
        bool decoded_ok = true, built_ok = true;
        auto decode_once = [&] {
          buf.append(frame);
          auto msg = qv::nm::decode_browser_message(decoder, buf);
          if (!msg || !*msg || !read_whole_request(**msg, frames)) decoded_ok = false;
        };
        auto build_once = [&] {
          auto v = qv::ipc::parse_body(*text);
          if (!v || !v->is_object() || v->size() != members) built_ok = false;
          benchmark::DoNotOptimize(v);
        };
        decode_once();
        build_once();
        if (!decoded_ok)
          return failed(state, std::string("the request did not decode whole, ") + o.name);
        if (!built_ok) return failed(state, "the tree of the browser request is not whole");
        // Calls per sample, so that each sample takes about 20 ms.
        const double start = cpu_now();
        long calls = 0;
        while (cpu_now() - start < 0.02) {
          build_once();
          ++calls;
        }
        const long per_sample = std::max<long>(1, calls);
        const double bytes = static_cast<double>(text->size());
        auto sample = [per_sample, bytes](const std::function<void()>& once) {
          return [per_sample, bytes, &once] {
            const double t0 = cpu_now();
            for (long i = 0; i < per_sample; ++i) once();
            return bytes * static_cast<double>(per_sample) / (cpu_now() - t0) / 1e6;
          };
        };
        const std::function<void()> decode = decode_once, build = build_once;
        const auto m = qv::bench::alternate(7, sample(decode), sample(build));
        if (!decoded_ok || !built_ok)
          return failed(state, "a timed read of the request was not whole");
        const std::string size = bytes >= 1e6
                                     ? std::to_string(static_cast<int>(bytes / 1e6)) + " MB"
                                     : std::to_string(static_cast<int>(bytes / 1e3)) + " KB";
        qv::bench::row("NM decode-and-read, browser request of " + std::to_string(frames) +
                           (frames == 1 ? " frame (" : " frames (") + size + "), " + o.name +
                           ", speed (vs its tree build)",
                       m.ours, m.anchor, "MB/s", o.goal);
      }
    }
  }
}
BENCHMARK(BM_DecodeVsTreeBuildRows)->Iterations(1)->Unit(benchmark::kSecond);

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

QV_BENCH_MAIN();
