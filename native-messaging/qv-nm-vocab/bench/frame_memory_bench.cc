// Peak heap while the host decodes one frame (from standard input; the last
// case from the application pipe), against the frame's size: the frame as it
// arrives in the read buffer, the body and whatever reading the envelope
// costs. The target is at most 4 bytes of heap per body byte. A binary of its own, since it
// replaces operator new and delete to count.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "qv/ipc/frame.h"
#include "qv/nm/decode.h"

namespace {
std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};
}  // namespace

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  void* p = std::malloc(n + 16);
  if (!p) throw std::bad_alloc();
  *static_cast<std::size_t*>(p) = n;
  const long long live = g_live += static_cast<long long>(n);
  long long peak = g_peak.load();
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
  return static_cast<char*>(p) + 16;
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept {
  if (!p) return;
  char* b = static_cast<char*>(p) - 16;
  g_live -= static_cast<long long>(*reinterpret_cast<std::size_t*>(b));
  std::free(b);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

constexpr std::size_t kBody = std::size_t{64} << 20;

// Zeros ",0" after `head` up to the body size, then `tail`.
std::string zeros_within(std::string head, std::string_view tail) {
  std::string b = std::move(head);
  b.reserve(kBody);
  b += '0';
  while (b.size() + 2 + tail.size() <= kBody) b += ",0";
  b += tail;
  return b;
}

// `head`, as many copies of `element` as fit (comma-separated), then `tail`.
std::string repeated_within(std::string_view head, std::string_view element,
                            std::string_view tail) {
  std::string b(head);
  b.reserve(kBody);
  b += element;
  while (b.size() + 1 + element.size() + tail.size() <= kBody) {
    b += ',';
    b += element;
  }
  b += tail;
  return b;
}

// A page-details request whose one frame has as many copies of `field` as fit.
std::string fields_within(std::string_view field) {
  return repeated_within(
      R"({"callbackId":1,"invocation":{"type":"NmCollectedPageDetails","content":{"collectedPageDetails":{"frames":[{"fields":[)",
      field, R"(],"forms":[],"uuid":"u"}]}}}})");
}

std::string body_of(int kind) {
  std::string b;
  b.reserve(kBody);
  switch (kind) {
    case 3:  // a request whose invocation's content is an array of zeros
      return zeros_within(R"({"callbackId":1,"invocation":{"type":"NmShowUnlock","content":[)",
                          "]}}");
    case 4:  // the same with the content before its tag, which must be held back
      return zeros_within(R"({"callbackId":1,"invocation":{"content":[)",
                          R"(],"type":"NmShowUnlock"}})");
    case 5:  // an answer whose content is an array of zeros
      return zeros_within(R"({"type":"Success","content":[)", "]}");
    case 0:  // a long string: the envelope does not read, its error quotes the value
      b = '"' + std::string(kBody - 2, 'a') + '"';
      break;
    case 1:  // an array of zeros: the largest tree per byte of text
      b = "[0";
      while (b.size() + 3 <= kBody) b += ",0";
      b += ']';
      break;
    case 6:  // collected page details of many minimal fields: records larger than their text
      return fields_within(R"({"qvid":0,"type":"text"})");
    case 7:  // the same with fields as a page typically describes them
      return fields_within(
          R"({"qvid":12,"type":"email","htmlId":"login-email","htmlName":"email",)"
          R"("htmlClass":"form-control input-lg","label":"Email address","placeholder":)"
          R"("you@example.com","autocompleteType":"username","isActive":true,"isHidden":false,)"
          R"("isDisabled":false,"isReadOnly":false,"tabIndex":0,"maxLength":254})");
    case 8:  // collected page details of many minimal forms
      return repeated_within(
          R"({"callbackId":1,"invocation":{"type":"NmCollectedPageDetails","content":{"collectedPageDetails":{"frames":[{"fields":[],"forms":[)",
          R"({"qvid":0})", R"(],"uuid":"u"}]}}}})");
    case 9:  // collected page details of many minimal frames
      return repeated_within(
          R"({"callbackId":1,"invocation":{"type":"NmCollectedPageDetails","content":{"collectedPageDetails":{"frames":[)",
          R"({"fields":[],"forms":[],"uuid":"u"})", R"(]}}}})");
    case 10:  // one field whose select options are many short texts
      return repeated_within(
          R"({"callbackId":1,"invocation":{"type":"NmCollectedPageDetails","content":{"collectedPageDetails":{"frames":[{"fields":[{"qvid":0,"type":"select-one","selectOptions":[)",
          R"("a")", R"(]}],"forms":[],"uuid":"u"}]}}}})");
    case 11: {  // one field whose data attributes are many short members
      b = R"({"callbackId":1,"invocation":{"type":"NmCollectedPageDetails","content":{"collectedPageDetails":{"frames":[{"fields":[{"qvid":0,"type":"text","dataAttributes":{)";
      const std::string_view tail = R"(}}],"forms":[],"uuid":"u"}]}}}})";
      for (int i = 0; b.size() + 24 + tail.size() < kBody; ++i) {
        b += "\"d" + std::to_string(i) + "\":\"\",";
      }
      b.pop_back();  // the last comma
      b += tail;
      break;
    }
    case 2:  // an object of many short members
      b = "{";
      for (int i = 0; b.size() + 24 < kBody; ++i)
        b += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
      b.back() = '}';
      break;
  }
  return b;
}

void BM_PeakHeapOfOneFrame(benchmark::State& state) {
  const std::string body = body_of(static_cast<int>(state.range(0)));
  std::vector<unsigned char> frame;
  (void)qv::ipc::append_frame(frame, body, qv::ipc::kMaxIncomingBody);
  const std::string_view bytes(reinterpret_cast<const char*>(frame.data()), frame.size());
  double ratio = 0;
  for (auto _ : state) {
    const long long before = g_live.load();
    g_peak = before;
    {
      qv::ipc::FrameDecoder decoder(qv::ipc::kMaxIncomingBody);
      qv::ipc::ReadBuffer buf(qv::ipc::buffer_limit_for(qv::ipc::kMaxIncomingBody));
      // As the transport reads: 64 KiB at a time into the buffer.
      for (std::size_t at = 0; at < bytes.size(); at += 65536) buf.append(bytes.substr(at, 65536));
      if (state.range(0) == 5) {
        auto msg = qv::nm::decode_app_message(decoder, buf);
        benchmark::DoNotOptimize(msg);
      } else {
        auto msg = qv::nm::decode_browser_message(decoder, buf);
        benchmark::DoNotOptimize(msg);
        // The page-details cases measure records that were read whole.
        if (state.range(0) >= 6 &&
            !(msg && *msg && std::holds_alternative<qv::nm::NmhRequest>((*msg)->message)))
          return state.SkipWithError("the page details did not read");
      }
    }
    ratio = static_cast<double>(g_peak.load() - before) / static_cast<double>(body.size());
  }
  state.counters["peak_per_body_byte"] = ratio;
}
BENCHMARK(BM_PeakHeapOfOneFrame)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(5)
    ->Arg(6)
    ->Arg(7)
    ->Arg(8)
    ->Arg(9)
    ->Arg(10)
    ->Arg(11)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
