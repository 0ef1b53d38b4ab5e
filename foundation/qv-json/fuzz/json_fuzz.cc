#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qv/json/json.h"

namespace qv::json::fuzz {
namespace {

struct Inner {
  std::string id;
  std::optional<uint32_t> count;
  std::vector<std::string> tags;
  Value rest;
  static const Record<Inner>& json() {
    static const auto r = Record<Inner>("Inner")
                              .field("id", &Inner::id)
                              .field("count", &Inner::count)
                              .field("tags", &Inner::tags, {.presence = Presence::kDefault})
                              .flatten(&Inner::rest);
    return r;
  }
};

enum class Color { kRed, kGreen, kBlue };

struct Outer {
  uint64_t callback_id = 0;
  std::variant<Unit, Inner, Color> invocation;
  static const Record<Outer>& json() {
    static const auto r = Record<Outer>("Outer")
                              .field("callbackId", &Outer::callback_id)
                              .field("invocation", &Outer::invocation);
    return r;
  }
};
using Choice = std::variant<Outer, Inner, std::vector<int64_t>>;

}  // namespace
}  // namespace qv::json::fuzz

namespace qv::json {
template <>
struct Description<fuzz::Color> {
  static const UnitEnum<fuzz::Color>& get() {
    static const UnitEnum<fuzz::Color> e("Color", {"red", "green", "blue"});
    return e;
  }
};
template <>
struct Description<std::variant<Unit, fuzz::Inner, fuzz::Color>> {
  static const Adjacent<std::variant<Unit, fuzz::Inner, fuzz::Color>>& get() {
    static const auto a = Adjacent<std::variant<Unit, fuzz::Inner, fuzz::Color>>(
        "Invocation", {"Lock", "Item", "Paint"});
    return a;
  }
};
template <>
struct Description<fuzz::Choice> {
  static const Untagged<fuzz::Choice>& get() {
    static const Untagged<fuzz::Choice> u("Choice");
    return u;
  }
};
}  // namespace qv::json

namespace qv::json::fuzz {

namespace {
[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}
bool has_empty_object(const Value& v) {
  if (v.is_object()) {
    if (v.size() == 0) return true;
    for (const Member& m : v.members())
      if (has_empty_object(m.value)) return true;
  } else if (v.is_array()) {
    for (const Value& e : v.elements())
      if (has_empty_object(e)) return true;
  }
  return false;
}
// One input through the reader, the tree, the typed readers and the writer.
// Aborts on a broken invariant; crashes and leaks are for the sanitizers.
void run_one(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  Reader tree_reader(text);
  auto tree = tree_reader.read_document();

  Reader skipper(text);
  auto skipped = skipper.skip_value();
  if (skipped) skipped = skipper.finish();
  if (tree && !skipped) broken("a document that reads does not skip");
  if (!tree && !tree.error().has_position()) broken("a syntax error without position");
  // Checking without a tree: the same verdict, the same error at the same place.
  auto checked = Reader(text).check_document();
  if (checked.has_value() != tree.has_value()) broken("check and tree disagree");
  if (!checked && checked.error() != tree.error()) broken("check and tree fail differently");

  if (tree) {
    // What is written reads back as the same tree, compact and pretty.
    for (Style style : {Style::kCompact, Style::kPretty}) {
      std::string out = to_json(*tree, style);
      auto again = Reader(out).read_document();
      if (!again) broken("written output does not read");
      if (!(*again == *tree)) {
        // Only floats may differ by their last digit; the writer prints the
        // shortest round-trip form, so they must not.
        broken("written output reads differently");
      }
    }
    Value generic = *tree;
    generic.merge_repeated_keys();
    (void)from_value<Outer>(std::move(generic));

    // Both modes accept the same and fail with the same text; only a unit
    // name given as {"Name": {}} may read when consuming and not in place.
    auto in_place = from_value<Choice>(*tree);
    auto consumed = from_value<Choice>(Value(*tree));
    if (in_place.has_value() != consumed.has_value()) {
      if (in_place.has_value() || !has_empty_object(*tree)) broken("the modes disagree");
    } else if (!in_place && in_place.error() != consumed.error()) {
      broken("the modes fail differently");
    }
    // Reading straight from the text agrees with reading the tree in place.
    auto direct = from_json<Outer>(text);
    auto buffered = from_value<Outer>(*tree);
    if (direct.has_value() != buffered.has_value()) broken("text and tree disagree");
    if (!direct && direct.error().message() != buffered.error().message()) {
      broken("text and tree fail differently");
    }
    // Choices read from the text: the same verdict and value as the tree.
    Reader streamed(text, Reader::Utf8::kTrusted);
    streamed.stream_choices();
    Outer outer{};
    Status st = Codec<Outer>::read(streamed, outer);
    if (st) st = streamed.finish();
    if (st.has_value() != buffered.has_value()) broken("streamed text and tree disagree");
    if (!st && st.error().message() != buffered.error().message()) {
      broken("streamed text and tree fail differently");
    }
    if (st && to_json(outer) != to_json(*buffered)) broken("streamed text reads another value");
    // An untagged choice read from a long text (whitespace after the value
    // makes it long): the verdict, text and value of its tree read in place.
    const std::string long_text = std::string(text) + std::string(internal::kUntaggedFromText, ' ');
    auto untagged = from_json<Choice>(long_text);
    if (untagged.has_value() != in_place.has_value()) broken("untagged text and tree disagree");
    if (!untagged && untagged.error().message() != in_place.error().message()) {
      broken("untagged text and tree fail differently");
    }
    if (untagged && to_json(*untagged) != to_json(*in_place)) {
      broken("untagged text reads another value");
    }
  }
  (void)from_json<Choice>(text);
  (void)from_json<Outer>(text);
  (void)from_json<std::vector<std::optional<Color>>>(text);
}

}  // namespace
}  // namespace qv::json::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::json::fuzz::run_one(data, size);
  return 0;
}

// Extremes made here rather than kept as files: nesting far past the limit,
// a 1 MiB string, a 5,001-digit number.
extern "C" void QvFuzzGeneratedInputs(void (*add)(const uint8_t*, size_t)) {
  const auto run = [add](const std::string& s) {
    add(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  run(std::string(100000, '['));
  run("\"" + std::string(1 << 20, 'x') + "\"");
  run("1" + std::string(5000, '0'));
}
