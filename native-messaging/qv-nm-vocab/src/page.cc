// Packing of the page records' rare members: a presence mask, then each
// present member in declaration order, lengths and numbers as base-128
// varints, texts as their bytes. The packing of equal members is the same
// bytes (data attributes go in key order), so records compare by bytes.
//
// Each packing is a record in a block: the distance back to the block's
// start and the packing's size, then the packing. The block starts with the
// count of its users, so that the records read from one text can share a few
// blocks (PackedBytes::Shared) and copies of a record share its bytes.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <variant>

#include "qv/check.h"
#include "qv/nm/page.h"
#include "packing.h"

namespace qv::nm {
namespace {

using namespace packing;  // NOLINT: the packing's own helpers

// What put_varint wrote at `p`, and `p` past it.
std::uint64_t read_varint(const char*& p) {
  std::uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    const auto c = static_cast<std::uint8_t>(*p++);
    v |= static_cast<std::uint64_t>(c & 0x7f) << shift;
    if (!(c & 0x80)) return v;
  }
}

// Reads what put_* wrote; the bytes are always our own packing.
struct Unpacker {
  std::string_view in;
  std::uint64_t varint() {
    const char* p = in.data();
    const std::uint64_t v = read_varint(p);
    in.remove_prefix(static_cast<std::size_t>(p - in.data()));
    return v;
  }
  std::string_view text() {
    const auto n = static_cast<std::size_t>(varint());
    std::string_view s = in.substr(0, n);
    in.remove_prefix(n);
    return s;
  }
};

// A count, then `per` texts per counted item, looked at in place.
PackedTexts take_texts(Unpacker& u, std::size_t per) {
  PackedTexts t;
  t.count = static_cast<std::size_t>(u.varint());
  std::string_view rest = u.in;
  for (std::size_t i = 0; i < t.count * per; ++i) (void)PackedTexts::take(rest);
  t.bytes = u.in.substr(0, u.in.size() - rest.size());
  u.in = rest;
  return t;
}

struct Setter {
  Unpacker& u;
  void operator()(std::string& v) const { v = u.text(); }
  void operator()(std::optional<FrameOrigin>& v) const {
    if (u.varint() == 0) {
      v = FrameOriginAppId{std::string(u.text())};
    } else {
      FrameOriginUrl url;
      url.origin = u.text();
      url.path_name = u.text();
      v = std::move(url);
    }
  }
  void operator()(std::optional<std::string>& v) const { v.emplace(u.text()); }
  void operator()(std::optional<std::uint32_t>& v) const {
    v = static_cast<std::uint32_t>(u.varint());
  }
  void operator()(std::optional<std::uint64_t>& v) const { v = u.varint(); }
  void operator()(std::optional<std::int64_t>& v) const {
    const std::uint64_t z = u.varint();
    v = static_cast<std::int64_t>((z >> 1) ^ (~(z & 1) + 1));
  }
  void operator()(std::optional<TextList>& v) const { v = TextList::from(take_texts(u, 1)); }
  void operator()(TextMap& v) const { v = TextMap::from(take_texts(u, 2)); }
};

// The same in place, for a view.
struct Viewer {
  Unpacker& u;
  void operator()(std::string_view& v) const { v = u.text(); }
  void operator()(std::optional<FrameOrigin>& v) const { Setter{u}(v); }
  void operator()(std::optional<std::string_view>& v) const { v = u.text(); }
  void operator()(std::optional<std::uint32_t>& v) const { Setter{u}(v); }
  void operator()(std::optional<std::uint64_t>& v) const { Setter{u}(v); }
  void operator()(std::optional<std::int64_t>& v) const { Setter{u}(v); }
  void operator()(std::optional<PackedTexts>& v) const { v = texts(1); }
  void operator()(PackedTexts& v) const { v = texts(2); }
  PackedTexts texts(std::size_t per) const { return take_texts(u, per); }
};

template <class D, class F>
void each_packed_form(D& d, F&& f) {
  f(d.header_text);
  f(d.html_action);
  f(d.html_id);
  f(d.html_method);
  f(d.html_name);
  f(d.text_content);
}

template <class Set, class D, class Each>
void unpack(const PackedBytes& p, D& d, Each each) {
  if (p.empty()) return;
  Unpacker u{p.bytes()};
  const std::uint64_t mask = u.varint();
  int i = 0;
  each(d, [&](auto& m) {
    if (mask & (std::uint64_t{1} << i)) Set{u}(m);
    ++i;
  });
}

// The flags' bits as a field keeps them, three bytes, lowest first.
std::uint32_t word_of(const std::uint8_t (&bytes)[3]) {
  return bytes[0] | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16);
}

template <class D>
void set_flags(std::uint32_t bits, D& d) {
  int i = 0;
  each_flag(d, [&](std::optional<bool>& f) {
    const std::uint32_t code = (bits >> (2 * i)) & 3;
    if (code != 0) f = code == 2;
    ++i;
  });
  const std::uint32_t by = (bits >> (2 * i)) & 3;
  if (by != 0) d.autofilled_by = static_cast<AutofilledBy>(by - 1);
}

template <class D, class F>
void each_packed_frame(D& d, F&& f) {
  f(d.direction);
  f(d.origin);
  f(d.title);
  f(d.uuid);
}

constexpr auto kFrameMembers = [](auto& d, auto&& f) { each_packed_frame(d, f); };
constexpr auto kFieldMembers = [](auto& d, auto&& f) { each_packed(d, d.data_attributes, f); };
constexpr auto kFormMembers = [](auto& d, auto&& f) { each_packed_form(d, f); };

// A block: the count of its users (the records in it and the Shared that
// fills it), then records one after another.
using Users = std::atomic<std::size_t>;
constexpr std::size_t kHead = sizeof(Users);
// The blocks a Shared fills grow from the first size to the largest, so
// that a short text costs little and a long one few blocks; a record past
// kOwnBlockFrom bytes takes a block of its own rather than leave much of one
// unused.
constexpr std::size_t kFirstBlock = std::size_t{1} << 10;
constexpr std::size_t kLargestBlock = std::size_t{64} << 10;
constexpr std::size_t kOwnBlockFrom = kLargestBlock / 8;

Users& users_of(char* block) { return *std::launder(reinterpret_cast<Users*>(block)); }

char* new_block(std::size_t size, std::size_t users = 1) {
  char* b = new char[size];
  new (b) Users(users);
  return b;
}

void retain(char* block) { users_of(block).fetch_add(1, std::memory_order_relaxed); }

void release(char* block) {
  if (users_of(block).fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  static_assert(std::is_trivially_destructible_v<Users>);
  delete[] block;
}

// While a Shared fills a block, the block's count stands at kFilling less
// the records gone: the Shared counts the records it hands out itself, with
// no atomic step for each, and settles the count when it lets the block go.
// No block holds kFilling records, so the count cannot reach zero before.
constexpr std::size_t kFilling = std::numeric_limits<std::size_t>::max() / 2;

void let_go(char* block, std::size_t handed) {
  const std::size_t settle = kFilling - handed;
  if (users_of(block).fetch_sub(settle, std::memory_order_acq_rel) != settle) return;
  delete[] block;
}

std::size_t varint_size(std::uint64_t v) {
  Counter c;
  put_varint(c, v);
  return c.size;
}

char* put_varint_at(char* p, std::uint64_t v) {
  Out o{p};
  put_varint(o, v);
  return o.at;
}

char* block_of(char* at) {
  const char* p = at;
  return at - read_varint(p);
}

thread_local PackedBytes::Shared* t_shared = nullptr;

}  // namespace

PackedBytes::Shared::Shared() : previous_(t_shared) { t_shared = this; }

PackedBytes::Shared::~Shared() {
  t_shared = previous_;
  if (block_) let_go(block_, handed_);
}

char* PackedBytes::Shared::take(std::size_t n, std::size_t& back) {
  if (n > kOwnBlockFrom) return nullptr;
  if (!block_ || size_ - used_ < varint_size(used_) + n) {
    // At least room for this record, which may be larger than the block due.
    const std::size_t size = std::max(block_ ? std::min(2 * size_, kLargestBlock) : kFirstBlock,
                                      kHead + varint_size(kHead) + n);
    char* const block = new_block(size, kFilling);
    if (block_) let_go(block_, handed_);
    block_ = block;
    size_ = size;
    used_ = kHead;
    handed_ = 0;
  }
  back = used_;
  char* at = block_ + used_;
  used_ += varint_size(back) + n;
  ++handed_;
  return at;
}

PackedBytes::PackedBytes(std::size_t size) {
  // A record comes from one text, which the reader holds to under 4 GiB.
  QV_DCHECK(size <= std::numeric_limits<std::uint32_t>::max());
  if (size == 0) return;
  const std::size_t n = varint_size(size) + size;
  std::size_t back = 0;
  at_ = t_shared ? t_shared->take(n, back) : nullptr;
  if (!at_) {
    back = kHead;
    at_ = new_block(kHead + varint_size(back) + n) + kHead;
  }
  put_varint_at(put_varint_at(at_, back), size);
}

PackedBytes::PackedBytes(std::string_view bytes) : PackedBytes(bytes.size()) {
  if (!bytes.empty()) std::memcpy(data(), bytes.data(), bytes.size());
}

PackedBytes::PackedBytes(const PackedBytes& o) noexcept : at_(o.at_) {
  if (at_) retain(block_of(at_));
}

PackedBytes& PackedBytes::operator=(const PackedBytes& o) noexcept {
  if (o.at_) retain(block_of(o.at_));
  if (at_) release(block_of(at_));
  at_ = o.at_;
  return *this;
}

PackedBytes& PackedBytes::operator=(PackedBytes&& o) noexcept {
  if (this != &o) {
    if (at_) release(block_of(at_));
    at_ = std::exchange(o.at_, nullptr);
  }
  return *this;
}

void PackedBytes::drop() noexcept { release(block_of(at_)); }

char* PackedBytes::data() { return const_cast<char*>(bytes().data()); }

std::string_view PackedBytes::bytes() const {
  if (!at_) return {};
  const char* p = at_;
  (void)read_varint(p);
  const auto n = static_cast<std::size_t>(read_varint(p));
  return {p, n};
}

Field::Field(std::uint32_t qvid, FieldType type, const FieldDetails& details)
    : qvid(qvid), type(type) {
  set_details(details);
}

Field::Field(const FieldView& view) : qvid(view.qvid), type(view.type) {
  FieldPacking::set(*this, view, view.data_attributes);
}

void Field::set_details(const FieldDetails& d) {
  FieldPacking::set(*this, d, d.data_attributes.packed());
}

FieldDetails Field::details() const {
  FieldDetails d;
  set_flags(word_of(flags_), d);
  unpack<Setter>(rest_, d, kFieldMembers);
  return d;
}

FieldView Field::view() const {
  FieldView v;
  v.qvid = qvid;
  v.type = type;
  set_flags(word_of(flags_), v);
  unpack<Viewer>(rest_, v, kFieldMembers);
  return v;
}

Form::Form(std::uint32_t qvid, const FormDetails& details) : qvid(qvid) { set_details(details); }

Form::Form(const FormView& view) : qvid(view.qvid), rest_(pack(view, kFormMembers)) {}

void Form::set_details(const FormDetails& d) { rest_ = pack(d, kFormMembers); }

FormDetails Form::details() const {
  FormDetails d;
  unpack<Setter>(rest_, d, kFormMembers);
  return d;
}

FormView Form::view() const {
  FormView v;
  v.qvid = qvid;
  unpack<Viewer>(rest_, v, kFormMembers);
  return v;
}

Frame::Frame(const FrameDetails& details, std::vector<Field> fields, std::vector<Form> forms)
    : fields(std::move(fields)), forms(std::move(forms)) {
  set_details(details);
}

void Frame::set_details(const FrameDetails& d) { rest_ = pack(d, kFrameMembers); }

FrameDetails Frame::details() const {
  FrameDetails d;
  unpack<Setter>(rest_, d, kFrameMembers);
  return d;
}

FrameView Frame::view() const {
  FrameView v;
  v.fields = fields;
  v.forms = forms;
  unpack<Viewer>(rest_, v, kFrameMembers);
  return v;
}

TextList::TextList(std::initializer_list<std::string_view> texts) {
  for (std::string_view t : texts) push_back(t);
}

void TextList::push_back(std::string_view text) {
  put_text(bytes_, text);
  ++count_;
}

void TextList::clear() {
  bytes_.clear();
  count_ = 0;
}

std::vector<std::string_view> TextList::texts() const {
  std::vector<std::string_view> out;
  out.reserve(count_);
  std::string_view rest = bytes_;
  for (std::size_t i = 0; i < count_; ++i) out.push_back(PackedTexts::take(rest));
  return out;
}

TextList TextList::from(const PackedTexts& t) {
  TextList list;
  list.bytes_ = t.bytes;
  list.count_ = t.count;
  return list;
}

void TextMap::insert_or_assign(std::string_view key, std::string_view value) {
  auto pairs = members();
  pairs.emplace_back(key, value);
  *this = from_pairs(pairs);
}

std::optional<std::string_view> TextMap::find(std::string_view key) const {
  std::string_view rest = bytes_;
  for (std::size_t i = 0; i < count_; ++i) {
    const std::string_view k = PackedTexts::take(rest);
    const std::string_view v = PackedTexts::take(rest);
    if (k == key) return v;
  }
  return std::nullopt;
}

std::vector<std::pair<std::string_view, std::string_view>> TextMap::members() const {
  std::vector<std::pair<std::string_view, std::string_view>> out;
  out.reserve(count_);
  std::string_view rest = bytes_;
  for (std::size_t i = 0; i < count_; ++i) {
    const std::string_view k = PackedTexts::take(rest);
    out.emplace_back(k, PackedTexts::take(rest));
  }
  return out;
}

TextMap TextMap::from(const PackedTexts& t) {
  TextMap map;
  map.bytes_ = t.bytes;
  map.count_ = t.count;
  return map;
}

namespace {

// The pairs at `places`, which are sorted here, in key order, each key once,
// the last value standing: the places are sorted by key and then by place,
// so the last of a run of equal keys is the one kept. A sort, not a hash, so
// no choice of keys makes it slow. `pair_at(place)` gives a place's pair.
// The packing goes into `out`, sized first and then written in place rather
// than appended byte by byte.
template <class Place, class PairAt>
void put_in_key_order(Place* places, std::size_t n, PairAt pair_at, std::string& out,
                      std::size_t& count) {
  std::sort(places, places + n, [&](Place a, Place b) {
    const int c = pair_at(a).first.compare(pair_at(b).first);
    return c != 0 ? c < 0 : a < b;
  });
  const auto kept = [&](std::size_t i) {
    return i + 1 == n || pair_at(places[i + 1]).first != pair_at(places[i]).first;
  };
  Counter size;
  for (std::size_t i = 0; i < n; ++i) {
    if (!kept(i)) continue;
    const auto [key, value] = pair_at(places[i]);
    put_text(size, key);
    put_text(size, value);
  }
  out.resize(size.size);
  Out bytes{out.data()};
  for (std::size_t i = 0; i < n; ++i) {
    if (!kept(i)) continue;
    const auto [key, value] = pair_at(places[i]);
    put_text(bytes, key);
    put_text(bytes, value);
    ++count;
  }
}

// The places 0..n-1 of pairs, on the stack for a field's few, for `f`.
template <class F>
auto with_places(std::size_t n, F&& f) {
  constexpr std::size_t kOnStack = 16;
  std::size_t on_stack[kOnStack];
  std::vector<std::size_t> on_heap;
  std::size_t* places = on_stack;
  if (n > kOnStack) {
    on_heap.resize(n);
    places = on_heap.data();
  }
  for (std::size_t i = 0; i < n; ++i) places[i] = i;
  return f(places);
}

// The pairs packed in `all` by the places where they start, `Place` wide
// enough for every offset: four bytes a pair beside their text for any map
// read from one frame.
template <class Place>
void put_packed_in_key_order(const PackedTexts& all, std::string& out, std::size_t& count) {
  const std::size_t n = all.count / 2;
  std::vector<Place> starts;
  starts.reserve(n);
  std::string_view rest = all.bytes;
  for (std::size_t i = 0; i < n; ++i) {
    starts.push_back(static_cast<Place>(all.bytes.size() - rest.size()));
    (void)PackedTexts::take(rest);
    (void)PackedTexts::take(rest);
  }
  const auto pair_at = [&](Place at) {
    std::string_view r = all.bytes.substr(at);
    const std::string_view key = PackedTexts::take(r);
    return std::pair<std::string_view, std::string_view>(key, PackedTexts::take(r));
  };
  put_in_key_order(starts.data(), n, pair_at, out, count);
}

}  // namespace

TextMap TextMap::from_pairs(std::span<const std::pair<std::string_view, std::string_view>> pairs) {
  TextMap map;
  with_places(pairs.size(), [&](std::size_t* places) {
    put_in_key_order(
        places, pairs.size(), [&](std::size_t i) { return pairs[i]; }, map.bytes_, map.count_);
  });
  return map;
}

TextMap TextMap::from_pairs(const TextList& pairs) {
  TextMap map;
  const PackedTexts all = pairs.packed();
  if (all.bytes.size() <= std::numeric_limits<std::uint32_t>::max()) {
    put_packed_in_key_order<std::uint32_t>(all, map.bytes_, map.count_);
  } else {
    put_packed_in_key_order<std::size_t>(all, map.bytes_, map.count_);
  }
  return map;
}

std::string_view PackedTexts::take(std::string_view& rest) {
  Unpacker u{rest};
  std::string_view s = u.text();
  rest = u.in;
  return s;
}

}  // namespace qv::nm
