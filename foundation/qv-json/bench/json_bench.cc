// The JSON engine's tree building beside simdjson (DOM, one parser kept
// across documents as a reader of many keeps it: the fastest of the anchors)
// on these shapes: a browser request with page details, a generic document
// (floats, big integers, escapes, nesting), twitter-like text with raw
// non-ASCII and the same written ASCII-only (escaped), arrays of 10k to 1M
// small records and of a million tiny values (short escaped strings among
// them). For each shape two rows: the speed of the tree build against
// simdjson's (input bytes over the median thread CPU per parse, the parsers
// alternated, the order rotated every round, medians of seven), and its peak
// of live heap from before the parse to after it with the tree held, per
// input byte (malloc interposed; not in sanitizer builds). Every parse is
// checked: each parser (RapidJSON and nlohmann too) must take the document
// and see as many top-level entries as nlohmann, and ours, written back, must
// read as the same document.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <simdjson.h>

#include "qv/bench/heap.h"
#include "qv/bench/table.h"
#include "qv/json/reader.h"
#include "qv/json/writer.h"

namespace {

// A page-details message as the browser extension sends it: many form
// fields with their attributes, some texts with escapes.
std::string page_message(size_t target) {
  std::mt19937 rng(42);
  auto word = [&](int len) {
    std::string s;
    for (int i = 0; i < len; ++i) s += static_cast<char>('a' + rng() % 26);
    return s;
  };
  qv::json::Value fields = qv::json::Value::array();
  std::string out;
  size_t i = 0;
  auto build = [&]() {
    qv::json::Value details = qv::json::Value::object();
    details.append("documentUUID", qv::json::Value::string("9f1c7a2e-55b1-4f7e-a2c4-1b2c3d4e5f60"));
    details.append("title", qv::json::Value::string("Sign in \xe2\x80\x93 Example \"Bank\""));
    details.append("url",
                   qv::json::Value::string("https://login.example.com/auth/signin?next=%2Fhome"));
    details.append("documentUrl", qv::json::Value::string("https://login.example.com/auth/signin"));
    details.append("fields", fields);
    details.append("collectedTimestamp", qv::json::Value::u64(1734567890123));
    qv::json::Value content = qv::json::Value::object();
    content.append("pageDetails", std::move(details));
    content.append("frameId", qv::json::Value::u64(0));
    qv::json::Value inv = qv::json::Value::object();
    inv.append("type", qv::json::Value::string("NmCollectedPageDetails"));
    inv.append("content", std::move(content));
    qv::json::Value msg = qv::json::Value::object();
    msg.append("callbackId", qv::json::Value::u64(17));
    msg.append("invocation", std::move(inv));
    return qv::json::to_json(msg);
  };
  while (out.size() < target) {
    qv::json::Value f = qv::json::Value::object();
    f.append("opid", qv::json::Value::string("__" + std::to_string(i)));
    f.append("elementNumber", qv::json::Value::u64(i));
    f.append("htmlID", qv::json::Value::string(word(8)));
    f.append("htmlName", qv::json::Value::string(word(10)));
    f.append("htmlClass", qv::json::Value::string("form-control " + word(6)));
    f.append("tabindex", rng() % 2 ? qv::json::Value::i64(-1) : qv::json::Value::u64(rng() % 20));
    f.append("title", qv::json::Value::string(i % 7 == 0 ? "Caf\xc3\xa9 \"menu\"\n" : word(12)));
    f.append("label-tag", qv::json::Value::string(word(9)));
    f.append("label-left", qv::json::Value::string(word(7)));
    f.append("placeholder", qv::json::Value::string("Enter your " + word(8)));
    f.append("type", qv::json::Value::string(i % 3 ? "text" : "password"));
    f.append("value", qv::json::Value::string(""));
    f.append("visible", qv::json::Value::boolean(true));
    f.append("viewable", qv::json::Value::boolean(rng() % 2));
    f.append("autoCompleteType", qv::json::Value::string(i % 3 ? "username" : "current-password"));
    qv::json::Value rect = qv::json::Value::object();
    rect.append("x", qv::json::Value::f64(12.5 + static_cast<double>(rng() % 400)));
    rect.append("y", qv::json::Value::f64(static_cast<double>(rng() % 900) / 3.0));
    rect.append("width", qv::json::Value::u64(240));
    rect.append("height", qv::json::Value::u64(32));
    f.append("rect", std::move(rect));
    qv::json::Value data = qv::json::Value::object();
    data.append("data-testid", qv::json::Value::string(word(6)));
    data.append("data-qa", qv::json::Value::string(word(5)));
    f.append("dataAttributes", std::move(data));
    qv::json::Value opts = qv::json::Value::array();
    for (int k = 0; k < 3; ++k) opts.push_back(qv::json::Value::string(word(5)));
    f.append("selectInfo", std::move(opts));
    fields.push_back(std::move(f));
    ++i;
    if (i % 16 == 0) out = build();
  }
  return build();
}

// A generic document of about `target` bytes: records of mixed kinds.
std::string generic_document(size_t target) {
  std::mt19937_64 rng(7);
  auto word = [&](int len) {
    std::string s;
    for (int i = 0; i < len; ++i) s += static_cast<char>('a' + rng() % 26);
    return s;
  };
  std::string out = R"({"version":3,"records":[)";
  char num[64];
  for (int i = 0; out.size() < target; ++i) {
    if (i > 0) out += ',';
    out += R"({"id":)" + std::to_string(i);
    std::snprintf(num, sizeof num, "%.17g", static_cast<double>(rng() % 2000000) / 1.7 - 1e6);
    out += R"(,"score":)" + std::string(num);
    std::snprintf(num, sizeof num, "%.17g", static_cast<double>(rng() % 1000000) / 1e6);
    out += R"(,"ratio":)" + std::string(num);
    out += R"(,"exp":)" + std::string(i % 3 == 0 ? "1e-07" : i % 3 == 1 ? "6.02e+23" : "-3.5e-12");
    out += R"(,"neg":-)" + std::to_string(rng() % (1ull << 40));
    out += R"(,"big":)" + std::to_string((1ull << 62) + rng() % (1ull << 62));
    out += R"(,"ok":)" + std::string(rng() % 2 ? "true" : "false") + R"(,"none":null)";
    out += R"(,"name":")" + word(3 + static_cast<int>(rng() % 10)) + '"';
    out += R"(,"desc":"line one\nline \"two\"\t\\ tab )" + word(20) + '"';
    out += R"(,"tags":[)";
    for (int t = 0, n = static_cast<int>(rng() % 6); t < n; ++t)
      out += (t ? ",\"" : "\"") + word(2 + static_cast<int>(rng() % 7)) + '"';
    out += R"(],"matrix":[)";
    for (int r = 0; r < 3; ++r)
      out += (r ? ",[" : "[") + std::to_string(rng() % 1000) + ',' + std::to_string(rng() % 1000) +
             ',' + std::to_string(rng() % 1000) + ']';
    out += R"(],"nested":{"a":{"b":{"c":[1,2.5,"x",null,true]}}}})";
  }
  return out + "]}";
}

// Twitter-like statuses: users, entities, raw UTF-8 and \u escapes, big ids.
std::string twitter_like(int statuses) {
  std::mt19937 rng(3);
  auto word = [&](int len) {
    std::string s;
    for (int i = 0; i < len; ++i) s += static_cast<char>('a' + rng() % 26);
    return s;
  };
  std::string out = R"({"statuses":[)";
  for (int i = 0; i < statuses; ++i) {
    const std::string uid = std::to_string(100000000 + rng() % 900000000);
    const std::string id = std::to_string(505874924095815681ull + static_cast<unsigned>(i));
    std::string text;
    switch (rng() % 3) {
      case 0:
        text = "RT @" + word(8) +
               ": \xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf " + word(30) + " #" +
               word(5);
        break;
      case 1:
        text = "\\u041f\\u0440\\u0438\\u0432\\u0435\\u0442 " + word(40) +
               " \xf0\x9f\x98\x80 http://t.co/" + word(10);
        break;
      default:
        text = word(50) + " & " + word(20) + R"( <b> \"quoted\")";
    }
    if (i > 0) out += ',';
    out += R"({"metadata":{"result_type":"recent","iso_language_code":"ja"},)";
    out += R"("created_at":"Sun Aug 31 00:29:15 +0000 2014","id":)" + id + R"(,"id_str":")" + id +
           R"(","text":")" + text + '"';
    out +=
        R"(,"source":"<a href=\"http://twitter.com/download/iphone\" rel=\"nofollow\">Twitter for iPhone</a>")";
    out += R"(,"truncated":false,"in_reply_to_status_id":null,"in_reply_to_user_id":)" +
           (rng() % 2 ? uid : std::string("null"));
    out +=
        R"(,"user":{"id":)" + uid + R"(,"id_str":")" + uid + R"(","name":")" + word(10) +
        R"(","screen_name":")" + word(8) + R"(","location":")" +
        (rng() % 2 ? "\xe6\x9d\xb1\xe4\xba\xac" : "Paris") + R"(","description":")" + word(60) +
        R"(","url":null,"entities":{"description":{"urls":[]}},"protected":false,"followers_count":)" +
        std::to_string(rng() % 1000000) + R"(,"friends_count":)" + std::to_string(rng() % 5000) +
        R"(,"created_at":"Thu Feb 21 03:02:48 +0000 2013","utc_offset":null,"geo_enabled":false,"verified":false,"lang":"ja","profile_background_color":"C0DEED","profile_image_url":"http://pbs.twimg.com/profile_images/)" +
        uid + "/" + word(8) + R"(_normal.jpeg","default_profile":true,"following":false})";
    out += R"(,"geo":null,"coordinates":{"type":"Point","coordinates":[)" +
           std::to_string(static_cast<double>(rng() % 36000) / 100.0 - 180) + ',' +
           std::to_string(static_cast<double>(rng() % 18000) / 100.0 - 90) + "]}";
    out += R"(,"retweet_count":)" + std::to_string(rng() % 1000) +
           R"(,"entities":{"hashtags":[{"text":")" + word(6) +
           R"(","indices":[3,12]}],"symbols":[],"urls":[],"user_mentions":[{"screen_name":")" +
           word(8) + R"(","id":)" + uid + R"(,"indices":[3,12]}]},"favorited":false,"lang":"ja"})";
  }
  return out + R"(],"search_metadata":{"completed_in":0.087,"max_id":505874924095815681,"count":)" +
         std::to_string(statuses) + "}}";
}

// An array of small records: [{"id":0,"v":"x"},...].
std::string small_records(int n) {
  std::string out = "[";
  for (int i = 0; i < n; ++i)
    out += (i ? ",{\"id\":" : "{\"id\":") + std::to_string(i) + R"(,"v":"x"})";
  return out + "]";
}

// An array of `n` copies of one tiny value: [{"a":1},...], [{},...], [1,...],
// ["\n",...].
std::string tiny_values(std::string_view value, int n) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) {
    if (i) out += ',';
    out += value;
  }
  return out + "]";
}

double cpu_now() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A parser under test: parses the document, builds and frees its tree, and
// returns its top-level entry count (-1 when it refused the document).
struct Parser {
  const char* name;
  std::function<long(const std::string&, const simdjson::padded_string&)> parse;
};

std::vector<Parser> parsers() {
  return {
      {"ours",
       [](const std::string& s, const simdjson::padded_string&) -> long {
         qv::json::Reader r(s);
         auto v = r.read_document();
         return v ? static_cast<long>(v->size()) : -1;
       }},
      {"simdjson",
       [](const std::string&, const simdjson::padded_string& ps) -> long {
         // One parser kept across parses, its buffers reused.
         static simdjson::dom::parser p;
         simdjson::dom::element e;
         if (p.parse(ps).get(e) != simdjson::SUCCESS) return -1;
         if (e.is_array()) return static_cast<long>(simdjson::dom::array(e).size());
         return static_cast<long>(simdjson::dom::object(e).size());
       }},
      {"RapidJSON",
       [](const std::string& s, const simdjson::padded_string&) -> long {
         rapidjson::Document d;
         // Validating UTF-8 and reading floats exactly, as ours does.
         d.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag>(
             s.data(), s.size());
         if (d.HasParseError()) return -1;
         return static_cast<long>(d.IsArray() ? d.Size() : d.MemberCount());
       }},
      {"nlohmann",
       [](const std::string& s, const simdjson::padded_string&) -> long {
         auto j = nlohmann::json::parse(s, nullptr, false);
         return j.is_discarded() ? -1 : static_cast<long>(j.size());
       }},
  };
}

struct Shape {
  const char* name;
  std::string text;
  // The goals: speed against simdjson's, peak heap per input byte.
  const char* speed_goal = ">= 0.6x";
  const char* heap_goal = "<= 3x";
};

// The same document with every character above U+007F written escaped.
std::string ascii_only(const std::string& text) {
  return nlohmann::json::parse(text).dump(-1, ' ', true);
}

void BM_TreeBuilding(benchmark::State& state) {
  const std::string twitter = twitter_like(600);
  // Arrays of scalars are held to 4 bytes per input byte, all else to 3.
  const std::vector<Shape> shapes = {
      {"browser request 100 KB", page_message(100 << 10), ">= 0.8x"},
      {"browser request 1 MB", page_message(1 << 20), ">= 0.8x"},
      {"generic document 1 MB", generic_document(1 << 20)},
      {"twitter-like 600 KB", twitter},
      {"twitter-like ASCII-only", ascii_only(twitter)},
      {"small records 10k", small_records(10'000)},
      {"small records 100k", small_records(100'000)},
      {"small records 1M", small_records(1'000'000)},
      {"[{\"a\":1},...] 8 MB", tiny_values(R"({"a":1})", 1'000'000)},
      {"[{},...] 3 MB", tiny_values("{}", 1'000'000)},
      {"[[],...] 3 MB", tiny_values("[]", 1'000'000)},
      {"[[[]],...] 5 MB", tiny_values("[[]]", 1'000'000)},
      {"[1,...] 2 MB", tiny_values("1", 1'000'000), ">= 0.6x", "<= 4x"},
      {"[\"\\n\",...] 5 MB", tiny_values(R"("\n")", 1'000'000), ">= 0.6x", "<= 4x"},
  };
  const std::vector<Parser> ps = parsers();
  constexpr int kRounds = 7;
  constexpr double kSampleSeconds = 0.02;
  for (auto _ : state) {
    for (const Shape& shape : shapes) {
      const std::string& s = shape.text;
      const simdjson::padded_string pad(s);
      // The check: everyone takes the document and sees nlohmann's entries;
      // ours written back reads as the same document.
      const nlohmann::json expected = nlohmann::json::parse(s);
      for (const Parser& p : ps)
        if (p.parse(s, pad) != static_cast<long>(expected.size()))
          return qv::bench::fail(std::string(p.name) + " misread the " + shape.name);
      {
        qv::json::Reader r(s);
        auto tree = r.read_document();
        if (!tree || nlohmann::json::parse(qv::json::to_json(*tree)) != expected)
          return qv::bench::fail(std::string("ours did not read back the ") + shape.name);
      }
      // Timed: ours and simdjson; the others only take part in the check.
      constexpr size_t kTimed = 2;
      std::vector<long> iterations(kTimed, 1);
      for (size_t k = 0; k < kTimed; ++k) {
        const double start = cpu_now();
        long n = 0;
        while (cpu_now() - start < kSampleSeconds / 4 || n < 1) {
          ps[k].parse(s, pad);
          ++n;
        }
        const double per = (cpu_now() - start) / static_cast<double>(n);
        iterations[k] = std::max<long>(1, static_cast<long>(kSampleSeconds / per));
      }
      std::vector<std::vector<double>> times(kTimed);
      for (int round = 0; round < kRounds; ++round) {
        for (size_t j = 0; j < kTimed; ++j) {
          const size_t k = (j + static_cast<size_t>(round)) % kTimed;
          const double start = cpu_now();
          for (long i = 0; i < iterations[k]; ++i) benchmark::DoNotOptimize(ps[k].parse(s, pad));
          times[k].push_back((cpu_now() - start) / static_cast<double>(iterations[k]));
        }
      }
      const double mb = static_cast<double>(s.size()) / 1e6;
      qv::bench::row(std::string("JSON tree, ") + shape.name + ", speed vs simdjson",
                     mb / qv::bench::median(times[0]), mb / qv::bench::median(times[1]), "MB/s",
                     shape.speed_goal);
      if (qv::bench::counting()) {
        long long bytes = 0;
        {
          qv::bench::HeapPeak heap;
          ps[0].parse(s, pad);
          bytes = heap.bytes();
        }
        qv::bench::row(std::string("JSON tree, ") + shape.name + ", peak heap (vs its size)",
                       static_cast<double>(bytes) / static_cast<double>(s.size()), 1.0, "B/B",
                       shape.heap_goal);
      }
    }
  }
}
BENCHMARK(BM_TreeBuilding)->Iterations(1)->Unit(benchmark::kSecond);

// A check of the timed work failed: no row, and the run fails.
void failed(benchmark::State& state, const std::string& why) {
  qv::bench::fail(why);
  state.SkipWithError("a check of the timed work failed");
}

// Time per input byte of the tree build as an array of small records grows
// from 10k to 1M records: the same bytes in each sample (the 10k array read
// 100 times), thread CPU, alternated, medians of seven. Each tree is checked
// for its length and its last record's id.
void BM_TimePerByteRow(benchmark::State& state) {
  const std::string small = small_records(10'000), large = small_records(1'000'000);
  bool ok = true;
  auto build = [&ok](const std::string& text, long n) {
    qv::json::Reader r(text);
    auto v = r.read_document();
    const qv::json::Value* last = v && v->is_array() && v->size() == static_cast<size_t>(n)
                                      ? v->elements().back().find("id")
                                      : nullptr;
    if (last == nullptr || !last->is_u64() || last->as_u64() != static_cast<uint64_t>(n - 1))
      ok = false;
  };
  auto per_byte = [&](const std::string& text, long n, int times) {
    const double start = cpu_now();
    for (int i = 0; i < times; ++i) build(text, n);
    return (cpu_now() - start) / (static_cast<double>(text.size()) * times);
  };
  for (auto _ : state) {
    const auto m = qv::bench::alternate(
        7, [&] { return per_byte(large, 1'000'000, 1); },
        [&] { return per_byte(small, 10'000, 100); });
    if (!ok) return failed(state, "a tree of small records was not whole");
    qv::bench::row("JSON tree, time per byte, 1M small records (vs 10k)", m.ours * 1e9,
                   m.anchor * 1e9, "ns/B", "<= 1.2x");
  }
}
BENCHMARK(BM_TimePerByteRow)->Iterations(1)->Unit(benchmark::kSecond);

// Tree of one object with n distinct keys, repeated keys merged: grows
// linearly (per-key time stays flat from 1k to 100k keys).
void BM_ObjectWithManyKeys(benchmark::State& state) {
  std::string text = "{";
  for (int64_t i = 0; i < state.range(0); ++i) text += "\"key" + std::to_string(i) + "\":1,";
  text.back() = '}';
  for (auto _ : state) {
    qv::json::Reader r(text);
    auto v = r.read_document();
    if (!v || v->size() != static_cast<size_t>(state.range(0)))
      return state.SkipWithError("parse failed");
    v->merge_repeated_keys();
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ObjectWithManyKeys)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

QV_BENCH_MAIN();
