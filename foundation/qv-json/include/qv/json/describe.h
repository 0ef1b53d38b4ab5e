// File: qv/json/describe.h
//
// Declarative readers and writers. Describe a type once; the description
// reads it from a buffered Value (in place or consuming), straight from a
// Reader, and writes it.
//
// A record (object form, and array form in declaration order):
//
//   struct ItemSection {
//     std::string id;
//     std::optional<std::string> title;      // optional: missing or null
//     std::vector<std::string> tags;         // see `kDefault` below
//     static const qv::json::Record<ItemSection>& json();
//   };
//   // in the .cc:
//   const qv::json::Record<ItemSection>& ItemSection::json() {
//     static const auto r = qv::json::Record<ItemSection>("ItemSection")
//         .field("id", &ItemSection::id)
//         .field("title", &ItemSection::title, {.write = WriteAs::kOmitIfAbsent})
//         .field("tags", &ItemSection::tags, {.presence = Presence::kDefault});
//     return r;
//   }
//   auto s = qv::json::from_value<ItemSection>(tree);
//
// Record rules: keys match exactly; unknown keys are skipped unread; a known
// key seen twice fails "duplicate field `k`" before its value is read; after
// the object, the first missing required key (declaration order) fails
// "missing field `k`". A std::optional member is optional (missing or null =
// absent) but still needs its element in the array form; a kDefault member
// keeps the value the type's default constructor gave it and may be left off
// the end of the array form. Array form errors: "invalid length i, expected
// struct Name with N elements" and "invalid length n, expected N elements in
// sequence". Anything else: "invalid type: <found>, expected struct Name".
// `{.alias = "desc"}` also reads a member under a second key (a repeat
// through either key is "duplicate field" naming the first).
// `.flatten(&T::rest)` hands the unclaimed members, in order, to `rest`'s
// codec (a Value, another record, or an optional record written only when
// present); such records have only the object form. A group that is kept
// only when it reads whole: `.flatten<OrNone<Codec<Group>>>(&T::group)` with
// a std::optional<Group> member.
// `.expecting("struct variant E::V").object_only()` serves a variant payload
// whose keys are declared on the variant; `.deny_unknown_fields()` refuses
// unknown keys. A member may use another codec than its type's:
// `.field<SafeU53>("callbackId", &T::callback_id)` (codec.h).
//
// A unit enumeration, read as "Name" or {"Name": null}, written as "Name";
// enumerator values must be 0..N-1 in the order of the names
// (`.catch_all(E::kOther)` reads every unknown name as kOther):
//
//   enum class IconShape { kCircle, kRoundedRect, kRect };
//   template <> struct qv::json::Description<IconShape> {
//     static const UnitEnum<IconShape>& get();
//   };
//   ... { static const UnitEnum<IconShape> e("IconShape", {"circle", "roundedRect", "rect"});
//   return e; }
//
// Choices over a std::variant whose alternatives are, in variant order:
// `Unit` or a type derived from it (no content), std::optional<X> (content optional) or any type
// with a codec (content required):
//
//   using Origin = std::variant<std::string, UrlOrigin>;
//   Adjacent<Origin>("FrameOrigin", {"appId", "url"})       // {"type":..,"content":..}
//       .keys("type", "content").capitalize_message_names();
//   Internal<Recipe>("Recipe", "type", {"Memorable", "Pin"}) // {"type":"Pin",...fields}
//   Untagged<Invocation>("Invocation")                        // first that reads wins
//
// Failure texts of the choices: "adjacently tagged enum Name" and
// "internally tagged enum Name" expectations, "variant index 0 <= i < N",
// "unit variant Name::Variant", and "data did not match any variant of
// untagged enum Name". The array form [tag, content] is read in order: [] and
// [tag] are "invalid length 0/1, expected adjacently tagged enum Name", a bad
// tag or content fails as such, and elements after the content "invalid
// length n, expected 2 elements in sequence".
//
// Writing: members in declaration order; an absent optional is written as
// null (WriteAs::kAlways), left out (kOmitIfAbsent), an empty container left
// out (kOmitIfEmpty), or the member never written (kNever).
#pragma once

#include <array>
#include <atomic>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qv/json/codec.h"

namespace qv::json {

enum class Presence { kAuto, kRequired, kOptional, kDefault };
enum class WriteAs { kAlways, kOmitIfAbsent, kOmitIfEmpty, kNever };

struct FieldOptions {
  Presence presence = Presence::kAuto;  // kAuto: optional for std::optional, else required
  WriteAs write = WriteAs::kAlways;
  // A second key the member is also read under; messages name the key.
  std::string_view alias = {};
};

template <class E>
class UnitEnum;

namespace internal {

struct EnumDesc;

template <class M>
struct IsOptional : std::false_type {};
template <class X>
struct IsOptional<std::optional<X>> : std::true_type {};

// A member whose value the record's loop reads itself where it is plain (a
// string without escapes or above ASCII, a literal, a short unsigned
// integer): most members of the records read from text are such, and this
// way need no call and no Status. Any other value is left to the member's
// codec, which reads it exactly as it would have.
enum class QuickKind : uint8_t {
  kNone,
  kText,        // Text by its own codec
  kOptText,     // std::optional<Text>
  kBool,        // bool
  kOptBool,     // std::optional<bool>
  kU32,         // uint32_t
  kOptU32,      // std::optional<uint32_t>
  kOptSafeU53,  // std::optional<uint64_t> by OptionalOf<SafeU53>
  kOptSafeI53,  // std::optional<int64_t> by OptionalOf<SafeI53>
  kUnitEnum,    // an enumeration its UnitEnum reads, by its name
};

// Whether `M` is an enumeration read by its UnitEnum description (its codec
// reading as the description does).
template <class M>
constexpr bool read_as_unit_enum() {
  if constexpr (std::is_enum_v<M> && HasDescription<M>) {
    constexpr bool kByDescription = requires { requires Codec<M>::kByDescription; };
    return kByDescription &&
           std::is_same_v<std::decay_t<decltype(description_of<M>())>, UnitEnum<M>>;
  } else {
    return false;
  }
}

template <class M, class C>
constexpr QuickKind quick_kind() {
  using OptText = std::optional<Text>;
  using OptBool = std::optional<bool>;
  using OptU32 = std::optional<uint32_t>;
  if constexpr (std::is_same_v<M, Text> && std::is_same_v<C, Codec<Text>>) {
    return QuickKind::kText;
  } else if constexpr (std::is_same_v<M, OptText> && (std::is_same_v<C, Codec<OptText>> ||
                                                      std::is_same_v<C, OptionalOf<Codec<Text>>>)) {
    return QuickKind::kOptText;
  } else if constexpr (std::is_same_v<M, bool> && std::is_same_v<C, Codec<bool>>) {
    return QuickKind::kBool;
  } else if constexpr (std::is_same_v<M, OptBool> && (std::is_same_v<C, Codec<OptBool>> ||
                                                      std::is_same_v<C, OptionalOf<Codec<bool>>>)) {
    return QuickKind::kOptBool;
  } else if constexpr (std::is_same_v<M, uint32_t> && std::is_same_v<C, Codec<uint32_t>>) {
    return QuickKind::kU32;
  } else if constexpr (std::is_same_v<M, OptU32> &&
                       (std::is_same_v<C, Codec<OptU32>> ||
                        std::is_same_v<C, OptionalOf<Codec<uint32_t>>>)) {
    return QuickKind::kOptU32;
  } else if constexpr (std::is_same_v<M, std::optional<uint64_t>> &&
                       std::is_same_v<C, OptionalOf<SafeU53>>) {
    return QuickKind::kOptSafeU53;
  } else if constexpr (std::is_same_v<M, std::optional<int64_t>> &&
                       std::is_same_v<C, OptionalOf<SafeI53>>) {
    return QuickKind::kOptSafeI53;
  } else if constexpr (std::is_same_v<C, Codec<M>> && read_as_unit_enum<M>()) {
    return QuickKind::kUnitEnum;
  } else {
    return QuickKind::kNone;
  }
}

// Where `member` sits in every T, found on storage that is never a T.
template <class T, class M>
size_t member_offset(M T::*member) {
  alignas(T) unsigned char probe[sizeof(T)];
  const T* t = reinterpret_cast<const T*>(probe);
  return static_cast<size_t>(reinterpret_cast<const unsigned char*>(&(t->*member)) - probe);
}

struct FieldBase {
  std::string key;
  std::string alias;
  Presence presence = Presence::kRequired;
  WriteAs write_as = WriteAs::kAlways;
  bool flatten = false;
  virtual ~FieldBase() = default;
  virtual Status read(void* obj, Value& v, Mode m) const = 0;
  virtual Status read(void* obj, Reader& r) const = 0;
  virtual void write(const void* obj, Writer& w) const = 0;
  virtual bool omitted(const void* obj) const = 0;
  // Flattened members write their own members into the open object.
  virtual void write_members(const void* obj, Writer& w) const = 0;
};

struct RecordDesc {
  std::string name;
  std::string expecting;
  bool object_only = false;
  bool deny_unknown = false;
  bool exact_array = false;  // array form: exactly N elements, checked first
  std::vector<std::unique_ptr<FieldBase>> fields;
  // What the lookup of each member read goes over: every field's key side by
  // side, and whether any field has an alias.
  struct Key {
    std::string_view text;  // the field's own string, which stays where it is
    bool flatten = false;   // the flattened member, which no key names
    // Plain ASCII, no quote or backslash: the text can be looked for as it
    // stands in the input (Reader::next_key_is()).
    bool plain = false;
    // What a read from text takes the member by where its value is plain
    // (beside the key, in room the key's flags leave).
    QuickKind quick = QuickKind::kNone;
    uint8_t width = 0;                // of an enumeration, in bytes
    uint32_t offset = 0;              // of the member, for a quick kind
    const EnumDesc* names = nullptr;  // of an enumeration
    // `,"text":`, as the key stands after another member in compact text,
    // for the loop to compare at once: the bits of `care` are its bytes in
    // `pattern` (0: too long to be compared so).
    uint32_t care = 0;
    alignas(16) char pattern[32] = {};
  };
  std::vector<Key> keys;
  // The fields that must be present, in order: what a read checks at the end.
  std::vector<size_t> required;
  bool aliases = false;
  // Every key and alias by a hash of its length and its first and last
  // eight bytes, in one table (open addressing, at most half full): find()
  // takes a name out of the predicted order in a probe or two, and the loop
  // over compact text takes a key it sees there by the same hash, read from
  // the text before it knows the key, its slot's pattern confirming it
  // where it stands. A slot holds the field's index + 1, with kAliasSlot set
  // for an alias; 0 is empty. With a name given twice (a key that is also
  // another field's alias), which of them find() returns depends on the
  // hint: it scans as the order has it, and the loop looks up no slot.
  static constexpr uint16_t kAliasSlot = 0x8000;
  struct NameSlot {
    // The key's pattern and care as its Key has them, here so that a probe
    // from the text confirms the key without going to the field; an alias,
    // and a key no pattern compares, has no care and is left to find().
    alignas(16) char pattern[32] = {};
    // The name by its length and the words the hash reads, which are all
    // its bytes up to 16 of them.
    uint64_t head = 0;
    uint64_t tail = 0;
    uint32_t size = 0;
    uint32_t care = 0;
    uint16_t field = 0;
  };
  std::vector<NameSlot> name_slots;
  uint64_t name_mult = 0;
  unsigned name_shift = 0;
  bool names_repeat = false;
  static void name_words(std::string_view name, uint64_t& head, uint64_t& tail);
  static size_t name_slot(uint64_t mult, unsigned shift, size_t size, uint64_t head, uint64_t tail);
  int flatten = -1;

  // `quick` and `offset`: as Key has them.
  void add(std::unique_ptr<FieldBase> f, QuickKind quick = QuickKind::kNone, uint32_t offset = 0,
           const EnumDesc* names = nullptr, uint8_t width = 0);

  Status read(void* obj, Value& v, Mode m) const;
  Status read(void* obj, Reader& r) const;
  // The object form from the text, the members named `beside` passed over
  // unread (an internally tagged choice's tag, which its reader took); a
  // second such member is a duplicate, and so is a field of that name.
  Status read_beside(void* obj, Reader& r, std::string_view beside) const;
  void write(const void* obj, Writer& w) const;
  void write_members(const void* obj, Writer& w) const;
  // The field named `key`, searching from `hint` (senders mostly keep one
  // key order, so the field after the last one found comes first); -1.
  int find(std::string_view key, size_t hint = 0) const;
  Error unknown_field(std::string_view key) const;
  // For a choice whose content came before its tag, read where it stands
  // (describe.cc): the place and nesting hold_value() would give the value
  // at the reader's place (a '{' or '[' peeked), when it would pass it over
  // by its brackets alone; and the reader moved past that value once read.
  static std::optional<Reader::Held> unchecked_hold_here(const Reader& r);
  static void pass_held(Reader& r, const Reader::Held& held);

 private:
  // After '{' was peeked; `beside` as read_beside() has it, or null.
  Status read_object(void* obj, Reader& r, const std::string_view* beside) const;
  // The steps of read_object() over the reader's bytes (describe.cc).
  static size_t key_colon(const char* p, size_t n, size_t i, bool first, const Key& k);
  static size_t quick_end(const Key& k, void* obj, const char* p, size_t v, size_t n);
  static bool read_quick(const Key& k, void* obj, Reader& r);
  static bool skip_quick(Reader& r);
  static bool spaced(const Reader& r);
  size_t compact_key(const char* p, size_t n, size_t i, bool first, size_t hint,
                     size_t& found) const;
  size_t slotted_key(const char* p, size_t n, size_t i, bool first, size_t& found) const;
  void index_names();
  int scan_names(std::string_view key, size_t hint) const;
};

template <class C, class M>
void write_members_of(Writer& w, const M& v) {
  if constexpr (IsOptional<M>::value) {
    // A flattened group that may be absent: its members, or none.
    if (v) write_members_of<C>(w, *v);
  } else if constexpr (std::is_same_v<M, Value>) {
    if (v.is_object()) {
      for (const Member& m : v.members()) {
        w.key(m.key());
        w.value(m.value);
      }
    }
  } else if constexpr (HasDescription<M>) {
    if constexpr (requires { description_of<M>().write_members(w, v); }) {
      description_of<M>().write_members(w, v);
    }
  }
}

template <class T, class M, class C>
struct Field final : FieldBase {
  M T::*member;
  explicit Field(M T::*m) : member(m) {}
  Status read(void* obj, Value& v, Mode m) const override {
    return C::read(v, m, static_cast<T*>(obj)->*member);
  }
  Status read(void* obj, Reader& r) const override {
    return C::read(r, static_cast<T*>(obj)->*member);
  }
  void write(const void* obj, Writer& w) const override {
    C::write(w, static_cast<const T*>(obj)->*member);
  }
  bool omitted(const void* obj) const override {
    const M& v = static_cast<const T*>(obj)->*member;
    switch (write_as) {
      case WriteAs::kAlways:
        return false;
      case WriteAs::kNever:
        return true;
      case WriteAs::kOmitIfAbsent:
        if constexpr (IsOptional<M>::value) return !v.has_value();
        return false;
      case WriteAs::kOmitIfEmpty:
        if constexpr (IsOptional<M>::value) {
          if (!v.has_value()) return true;
          if constexpr (requires { v->empty(); }) return v->empty();
          return false;
        } else if constexpr (requires { v.empty(); }) {
          return v.empty();
        }
        return false;
    }
    return false;
  }
  void write_members(const void* obj, Writer& w) const override {
    write_members_of<C>(w, static_cast<const T*>(obj)->*member);
  }
};

// Names of an enumeration and the reading of its variant identifiers.
struct EnumDesc {
  std::string name;
  std::vector<std::string_view> names;
  // Index that an unknown name reads as (the enumeration's catch-all), or -1.
  int catch_all = -1;

  // "Name" or {"Name": null} (consuming: also {"Name": {}}); the index.
  Result<size_t> read_unit(const Value& v, Mode m) const;
  // The same straight from text; `null_only` refuses {"Name": {}} also where
  // the reader reads as consumed.
  Result<size_t> read_unit(Reader& r, bool null_only = false) const;
  // A name, or an unsigned index below N.
  Result<size_t> read_identifier(const Value& v) const;
  // "Name" or {"Name": null}, with `allow_index` also an unsigned index.
  Result<size_t> read_tag(const Value& v, bool allow_index) const;
  Result<size_t> lookup(std::string_view name) const;
  // The index lookup() gives, the catch-all included; -1 for its error.
  int index_of(std::string_view name) const;
  // The same over raw bytes; an unknown name is quoted with each invalid
  // UTF-8 sequence replaced by U+FFFD.
  Result<size_t> lookup_bytes(std::span<const uint8_t> name) const;
  // An index below N, else "variant index 0 <= i < N".
  Result<size_t> from_index(uint64_t i) const;
};

enum class ContentKind { kUnit, kOptional, kRequired };

// Reads the content of variant `index` into the variant at `out`;
// `content` is null when the content is absent.
using ReadContentFn = Status (*)(void* out, size_t index, Value* content, Mode m);
// The same straight from the text, for an alternative that has content.
using ReadContentTextFn = Status (*)(void* out, size_t index, Reader& r);
// The record of alternative `index` from the object at `r`, beside its tag
// `tag` (RecordDesc::read_beside()); fails for an alternative read otherwise.
using ReadBesideFn = Status (*)(void* out, size_t index, Reader& r, std::string_view tag);

struct AdjacentDesc {
  EnumDesc e;
  std::string tag = "type";
  std::string content = "content";
  std::vector<ContentKind> kinds;
  std::vector<std::string> message_names;
  bool tag_needs_null = false;
  Status read(void* out, Value& v, Mode m, ReadContentFn f) const;
  // Reader::stream_choices(): the tag and the content read from the text.
  Status read_streamed(void* out, Reader& r, ReadContentFn f, ReadContentTextFn g) const;
  std::string expecting() const { return "adjacently tagged enum " + e.name; }
  // The tag the last texts read gave, twice running (index * 2 + 1), or 0:
  // content that comes before its tag is read as that alternative where it
  // stands, rather than passed over and read again, and kept only when the
  // tag then agrees. Shared by the threads that read: a guess, never an
  // answer.
  struct LastTag {
    std::atomic<size_t> value{0};
    LastTag() = default;
    LastTag(const LastTag& o) : value(o.value.load(std::memory_order_relaxed)) {}
    LastTag& operator=(const LastTag& o) {
      value.store(o.value.load(std::memory_order_relaxed), std::memory_order_relaxed);
      return *this;
    }
  };
  mutable LastTag last_tag;

 private:
  Status read_content(void* out, size_t i, Value* c, Mode m, ReadContentFn f) const;
  std::string unit_expectation(size_t i) const;
};

struct InternalDesc {
  EnumDesc e;
  std::string tag;
  std::vector<ContentKind> kinds;
  // The array form [tag, fields...]: off when empty; else the expectation of
  // an empty array ("tuple of 2 elements").
  std::string array_expecting;
  std::string extra_elements = "1 element in sequence";
  bool names_only = false;  // the tag is a name, never an index
  // The sequence form: an empty array lacks the tag, and a unit
  // alternative's rest is counted without the tag.
  bool sequence = false;
  Status read(void* out, Value& v, Mode m, ReadContentFn f) const;
  // The same from the text, read as a tree of the value would be: the same
  // values, verdict and message.
  Status read(void* out, Reader& r, ReadContentFn f, ReadBesideFn g) const;
  Result<size_t> read_tag(const Value& v) const;
  // A whole document, as a Reader over it, read() and finish() read it.
  Status read_document(void* out, std::string_view text, Reader::Utf8 utf8, ReadContentFn f,
                       ReadBesideFn g) const;

 private:
  // The object form from its checked text without a tree; a failure only
  // tells that the tree must be read instead.
  Status read_checked(void* out, std::string_view text, ReadContentFn f, ReadBesideFn g) const;
  // The alternative named by the object's first tag, or a failure.
  Result<size_t> find_tag(std::string_view text) const;
};

// An alternative without content: Unit, or a type of its own made from it
// so that code names the alternative rather than its index.
template <class A>
inline constexpr bool kIsUnit = std::is_base_of_v<Unit, A>;

template <class V, size_t I>
Status read_alternative(void* out, Value* content, Mode m) {
  using A = std::variant_alternative_t<I, V>;
  V& var = *static_cast<V*>(out);
  if constexpr (kIsUnit<A>) {
    var.template emplace<I>();
  } else {
    A a{};
    if (content) QV_TRY(Codec<A>::read(*content, m, a));
    var.template emplace<I>(std::move(a));
  }
  return {};
}

template <class V, size_t... I>
Status read_content(void* out, size_t index, Value* content, Mode m, std::index_sequence<I...>) {
  using Fn = Status (*)(void*, Value*, Mode);
  static constexpr Fn kTable[] = {&read_alternative<V, I>...};
  return kTable[index](out, content, m);
}

template <class V>
Status read_content_of(void* out, size_t index, Value* content, Mode m) {
  return read_content<V>(out, index, content, m,
                         std::make_index_sequence<std::variant_size_v<V>>());
}

template <class V, size_t I>
Status read_alternative_text(void* out, Reader& r) {
  using A = std::variant_alternative_t<I, V>;
  if constexpr (kIsUnit<A>) {
    (void)out;
    (void)r;
    return {};  // never called: a unit alternative's null is read by the choice
  } else {
    A a{};
    QV_TRY(Codec<A>::read(r, a));
    static_cast<V*>(out)->template emplace<I>(std::move(a));
    return {};
  }
}

template <class V, size_t... I>
Status read_content_text(void* out, size_t index, Reader& r, std::index_sequence<I...>) {
  using Fn = Status (*)(void*, Reader&);
  static constexpr Fn kTable[] = {&read_alternative_text<V, I>...};
  return kTable[index](out, r);
}

template <class V>
Status read_content_text_of(void* out, size_t index, Reader& r) {
  return read_content_text<V>(out, index, r, std::make_index_sequence<std::variant_size_v<V>>());
}

template <class A>
concept ReadsBeside = HasDescription<A> && requires(Reader& r, A& a, std::string_view tag) {
  description_of<A>().read_beside(r, a, tag);
};

template <class V, size_t I>
Status read_alternative_beside(void* out, Reader& r, std::string_view tag) {
  using A = std::variant_alternative_t<I, V>;
  if constexpr (ReadsBeside<A>) {
    A a{};
    QV_TRY(description_of<A>().read_beside(r, a, tag));
    static_cast<V*>(out)->template emplace<I>(std::move(a));
    return {};
  } else {
    // A unit has nothing to read; a Value is read as a tree.
    (void)out;
    (void)r;
    (void)tag;
    return Err(Error::data("not a record"));
  }
}

template <class V, size_t... I>
Status read_beside(void* out, size_t index, Reader& r, std::string_view tag,
                   std::index_sequence<I...>) {
  using Fn = Status (*)(void*, Reader&, std::string_view);
  static constexpr Fn kTable[] = {&read_alternative_beside<V, I>...};
  return kTable[index](out, r, tag);
}

template <class V>
Status read_beside_of(void* out, size_t index, Reader& r, std::string_view tag) {
  return read_beside<V>(out, index, r, tag, std::make_index_sequence<std::variant_size_v<V>>());
}

template <class V, size_t... I>
std::vector<ContentKind> kinds_of(std::index_sequence<I...>) {
  auto kind = [](auto tag) {
    using A = typename decltype(tag)::type;
    if constexpr (kIsUnit<A>)
      return ContentKind::kUnit;
    else if constexpr (IsOptional<A>::value)
      return ContentKind::kOptional;
    else
      return ContentKind::kRequired;
  };
  return {kind(std::type_identity<std::variant_alternative_t<I, V>>())...};
}

// An alternative of an internally tagged choice: no content, or a record
// whose members sit beside the tag.
template <class A>
concept RecordLike = HasDescription<A> && requires(Writer& w, const A& a) {
  description_of<A>().write_members(w, a);
};
template <class A>
constexpr bool kInternalAlternative = kIsUnit<A> || std::is_same_v<A, Value> || RecordLike<A>;

template <class V, size_t... I>
constexpr bool all_internal_alternatives(std::index_sequence<I...>) {
  return (kInternalAlternative<std::variant_alternative_t<I, V>> && ...);
}

template <class V>
void write_alternative(Writer& w, const V& v) {
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (kIsUnit<A>) {
          w.null();
        } else {
          Codec<A>::write(w, a);
        }
      },
      v);
}

}  // namespace internal

// ---- records ----

template <class T>
class Record {
 public:
  explicit Record(std::string_view name) {
    d_.name = name;
    d_.expecting = "struct " + std::string(name);
  }

  // A member read and written by `C` (default: the member type's codec).
  template <class C = void, class M>
  Record&& field(std::string_view key, M T::*member, FieldOptions o = {}) && {
    add<C>(key, member, o, false);
    return std::move(*this);
  }
  template <class C = void, class M>
  Record& field(std::string_view key, M T::*member, FieldOptions o = {}) & {
    add<C>(key, member, o, false);
    return *this;
  }
  // A member of a base: a type that wraps another to serve a second,
  // differently named alternative (struct NmViewItem : ItemSpecifier {})
  // describes the base's members as its own.
  template <class C = void, class M, class B>
  requires(!std::is_same_v<B, T> && std::is_base_of_v<B, T>) Record &&
      field(std::string_view key, M B::*member, FieldOptions o = {}) && {
    add<C>(key, static_cast<M T::*>(member), o, false);
    return std::move(*this);
  }
  // The member that takes every unclaimed key (object form only).
  template <class C = void, class M>
  Record&& flatten(M T::*member) && {
    d_.flatten = static_cast<int>(d_.fields.size());
    add<C>("", member, {.presence = Presence::kDefault}, true);
    d_.object_only = true;
    return std::move(*this);
  }
  // The text that ends an invalid-type message ("struct Name" by default).
  Record&& expecting(std::string_view text) && {
    d_.expecting = text;
    return std::move(*this);
  }
  // Refuses unknown keys: "unknown field `k`, expected `a` or `b`".
  Record&& deny_unknown_fields() && {
    d_.deny_unknown = true;
    return std::move(*this);
  }
  // The array form has exactly as many elements as the record has fields:
  // "invalid length n, expected <expecting> with N elements", checked before
  // any element is read.
  Record&& exact_array() && {
    d_.exact_array = true;
    return std::move(*this);
  }
  // Refuses the array form.
  Record&& object_only() && {
    d_.object_only = true;
    return std::move(*this);
  }

  Status read(Value& v, Mode m, T& out) const { return d_.read(&out, v, m); }
  Status read(Reader& r, T& out) const { return d_.read(&out, r); }
  // The members beside an internally tagged choice's tag `tag`.
  Status read_beside(Reader& r, T& out, std::string_view tag) const {
    return d_.read_beside(&out, r, tag);
  }
  void write(Writer& w, const T& v) const { d_.write(&v, w); }
  void write_members(Writer& w, const T& v) const { d_.write_members(&v, w); }
  // What the record is read by (an untagged choice asks it whether a value
  // can read, internal::cannot_read()).
  const internal::RecordDesc& desc() const { return d_; }

 private:
  template <class C, class M>
  void add(std::string_view key, M T::*member, FieldOptions o, bool flatten) {
    using Use = std::conditional_t<std::is_void_v<C>, Codec<M>, C>;
    auto f = std::make_unique<internal::Field<T, M, Use>>(member);
    f->key = key;
    f->presence =
        o.presence != Presence::kAuto
            ? o.presence
            : (internal::IsOptional<M>::value ? Presence::kOptional : Presence::kRequired);
    f->write_as = o.write;
    f->alias = o.alias;
    f->flatten = flatten;
    const internal::QuickKind quick =
        flatten ? internal::QuickKind::kNone : internal::quick_kind<M, Use>();
    const size_t offset = quick == internal::QuickKind::kNone ? 0 : internal::member_offset(member);
    if constexpr (internal::quick_kind<M, Use>() == internal::QuickKind::kUnitEnum) {
      d_.add(std::move(f), quick, static_cast<uint32_t>(offset), &description_of<M>().desc(),
             static_cast<uint8_t>(sizeof(M)));
    } else {
      d_.add(std::move(f), quick, static_cast<uint32_t>(offset));
    }
  }
  internal::RecordDesc d_;
};

// ---- unit enumerations ----

template <class E>
class UnitEnum {
 public:
  UnitEnum(std::string_view name, std::initializer_list<std::string_view> names) {
    d_.name = name;
    d_.names.assign(names.begin(), names.end());
  }
  UnitEnum(std::string_view name, std::span<const std::string_view> names) {
    d_.name = name;
    d_.names.assign(names.begin(), names.end());
  }
  // What a record's loop reads a member of this type by from its name.
  const internal::EnumDesc& desc() const { return d_; }
  // Unknown names read as `e` instead of failing (shape errors stay).
  UnitEnum&& catch_all(E e) && {
    d_.catch_all = static_cast<int>(e);
    return std::move(*this);
  }
  Status read(Value& v, Mode m, E& out) const {
    QV_ASSIGN_OR_RETURN(size_t i, d_.read_unit(v, m));
    out = static_cast<E>(i);
    return {};
  }
  Status read(Reader& r, E& out) const {
    QV_ASSIGN_OR_RETURN(size_t i, d_.read_unit(r));
    out = static_cast<E>(i);
    return {};
  }
  void write(Writer& w, const E& v) const { w.string(name(v)); }
  std::string_view name(E v) const { return d_.names[static_cast<size_t>(v)]; }
  // The value named exactly `text`, else the unknown-variant error listing
  // every name; by bytes the same; by index "variant index 0 <= i < N".
  Result<E> from_name(std::string_view text) const {
    QV_ASSIGN_OR_RETURN(size_t i, d_.lookup(text));
    return static_cast<E>(i);
  }
  Result<E> from_bytes(std::span<const uint8_t> bytes) const {
    QV_ASSIGN_OR_RETURN(size_t i, d_.lookup_bytes(bytes));
    return static_cast<E>(i);
  }
  Result<E> from_index(uint64_t index) const {
    QV_ASSIGN_OR_RETURN(size_t i, d_.from_index(index));
    return static_cast<E>(i);
  }
  size_t size() const { return d_.names.size(); }
  // A name or an index (the first element of a tagged array form).
  Result<E> from_identifier(const Value& v) const {
    QV_ASSIGN_OR_RETURN(size_t i, d_.read_identifier(v));
    return static_cast<E>(i);
  }
  // The tag of a hand-read choice: a name or {"Name": null} (read in place),
  // with `allow_index` also an unsigned index below N; anything else
  // "invalid type: ..., expected string or map".
  Result<E> read_tag(const Value& v, bool allow_index) const {
    QV_ASSIGN_OR_RETURN(size_t i, d_.read_tag(v, allow_index));
    return static_cast<E>(i);
  }

 private:
  internal::EnumDesc d_;
};

// ---- adjacently tagged ----

template <class V>
class Adjacent {
 public:
  // One name per alternative, in variant order (checked at compile time).
  template <size_t N>
  Adjacent(std::string_view name, const std::string_view (&names)[N]) {
    static_assert(N == std::variant_size_v<V>, "one name per alternative");
    d_.e.name = name;
    d_.e.names.assign(names, names + N);
    d_.kinds = internal::kinds_of<V>(std::make_index_sequence<std::variant_size_v<V>>());
    for (std::string_view n : names) d_.message_names.emplace_back(n);
  }
  // The tag given as {"Name": ...} needs null there wherever the choice is
  // read, also inside content that an enclosing choice held back and reads
  // consuming (where {"Name": {}} stands for the unit too). The content's
  // own unit names keep the rule of the mode they are read in.
  Adjacent&& tag_needs_null() && {
    d_.tag_needs_null = true;
    return std::move(*this);
  }
  Adjacent&& keys(std::string_view tag, std::string_view content) && {
    d_.tag = tag;
    d_.content = content;
    return std::move(*this);
  }
  // Variant names in messages with their first letter upper-cased.
  Adjacent&& capitalize_message_names() && {
    for (std::string& n : d_.message_names)
      if (!n.empty() && n[0] >= 'a' && n[0] <= 'z') n[0] = static_cast<char>(n[0] - 'a' + 'A');
    return std::move(*this);
  }

  // The name of alternative `index`.
  std::string_view name(size_t index) const { return d_.e.names[index]; }
  // The matchers of the tag: the index of the alternative named exactly
  // `text` (by bytes the same), or of index `i`; else the unknown-variant or
  // "variant index 0 <= i < N" error. A buffered identifier: a name or an
  // unsigned index.
  Result<size_t> from_name(std::string_view text) const { return d_.e.lookup(text); }
  Result<size_t> from_bytes(std::span<const uint8_t> bytes) const {
    return d_.e.lookup_bytes(bytes);
  }
  Result<size_t> from_index(uint64_t i) const { return d_.e.from_index(i); }
  Result<size_t> from_identifier(const Value& v) const { return d_.e.read_identifier(v); }

  Status read(Value& v, Mode m, V& out) const {
    return d_.read(&out, v, m, &internal::read_content_of<V>);
  }
  Status read(Reader& r, V& out) const {
    if (r.streams_choices()) {
      return d_.read_streamed(&out, r, &internal::read_content_of<V>,
                              &internal::read_content_text_of<V>);
    }
    return read_buffered(r, Mode::kInPlace, [&](Value& v, Mode m) { return read(v, m, out); });
  }
  void write(Writer& w, const V& v) const {
    w.begin_object();
    w.key(d_.tag);
    w.string(d_.e.names[v.index()]);
    if (d_.kinds[v.index()] != internal::ContentKind::kUnit) {
      w.key(d_.content);
      internal::write_alternative(w, v);
    }
    w.end_object();
  }

 private:
  internal::AdjacentDesc d_;
};

// ---- internally tagged ----

template <class V>
class Internal {
 public:
  template <size_t N>
  Internal(std::string_view name, std::string_view tag, const std::string_view (&names)[N]) {
    static_assert(N == std::variant_size_v<V>, "one name per alternative");
    static_assert(
        internal::all_internal_alternatives<V>(std::make_index_sequence<std::variant_size_v<V>>()),
        "an internally tagged alternative is Unit or a record");
    d_.e.name = name;
    d_.e.names.assign(names, names + N);
    d_.tag = tag;
    d_.kinds = internal::kinds_of<V>(std::make_index_sequence<std::variant_size_v<V>>());
  }
  // Also reads the array form [tag, fields...]: a record alternative takes
  // the rest as its own array form, a unit alternative refuses any rest
  // ("invalid length n, expected <extra>"); an empty array is
  // "invalid length 0, expected <empty>".
  Internal&& array_form(std::string_view empty = "tuple of 2 elements",
                        std::string_view extra = "1 element in sequence") && {
    d_.array_expecting = empty;
    d_.extra_elements = extra;
    return std::move(*this);
  }
  // The tag must be a name: an index is "invalid type: integer `i`,
  // expected variant identifier".
  Internal&& names_only() && {
    d_.names_only = true;
    return std::move(*this);
  }
  // Every name outside the table reads as alternative `index` (a unit
  // alternative: the rest of the value is then ignored).
  Internal&& catch_all(size_t index) && {
    d_.e.catch_all = static_cast<int>(index);
    return std::move(*this);
  }
  // The array form [tag, elements...] read as a tag and a sequence: an empty
  // array is "missing field `<tag>`", a unit alternative with n elements
  // after its tag is "invalid length n, expected 0 elements in sequence".
  Internal&& sequence_form() && {
    d_.array_expecting = "sequence";
    d_.extra_elements = "0 elements in sequence";
    d_.sequence = true;
    return std::move(*this);
  }
  std::string_view name(size_t index) const { return d_.e.names[index]; }
  Status read(Value& v, Mode m, V& out) const {
    return d_.read(&out, v, m, &internal::read_content_of<V>);
  }
  // From the text as from a tree of it (the same values, verdict and
  // message), but the object form without one where it reads: the value is
  // checked, its tag found, and the alternative's record read from the same
  // text beside the tag.
  Status read(Reader& r, V& out) const {
    return d_.read(&out, r, &internal::read_content_of<V>, &internal::read_beside_of<V>);
  }
  // A whole document, with the values, verdict and message of from_json():
  // the object form in one pass where it reads, the text checked as it is
  // read (Reader::check_skipped()) rather than before. On failure `out` is
  // left in any state.
  Status read_document(std::string_view text, V& out,
                       Reader::Utf8 utf8 = Reader::Utf8::kCheck) const {
    return d_.read_document(&out, text, utf8, &internal::read_content_of<V>,
                            &internal::read_beside_of<V>);
  }
  void write(Writer& w, const V& v) const {
    w.begin_object();
    w.key(d_.tag);
    w.string(d_.e.names[v.index()]);
    std::visit(
        [&](const auto& a) {
          using A = std::decay_t<decltype(a)>;
          if constexpr (!internal::kIsUnit<A>) internal::write_members_of<Codec<A>>(w, a);
        },
        v);
    w.end_object();
  }

 private:
  internal::InternalDesc d_;
};

// ---- newtypes ----

// A struct that stands for its one member: read and written as that member.
//   QV_JSON_DECLARE(qv::json::Newtype, AppId);
//   QV_JSON_DEFINE(AppId) { return qv::json::Newtype<AppId>(&AppId::id); }
template <class T>
class Newtype {
 public:
  template <class M>
  explicit Newtype(M T::*member) : d_(std::make_unique<internal::Field<T, M, Codec<M>>>(member)) {}
  Status read(Value& v, Mode m, T& out) const { return d_->read(&out, v, m); }
  Status read(Reader& r, T& out) const { return d_->read(&out, r); }
  void write(Writer& w, const T& v) const { d_->write(&v, w); }

 private:
  std::unique_ptr<internal::FieldBase> d_;
};

// ---- kept otherwise than read ----

// A type kept in memory in another form than the one it is read and written
// in (a record whose rare members are packed): read as `Wire`, which is
// described as usual, and then made a T; written as the `View` that it gives
// of itself, described with the same keys. The errors are Wire's.
//   QV_JSON_DECLARE(qv::json::Via, Packed);
//   QV_JSON_DEFINE(Packed) {
//     return qv::json::Via<Packed>::through<Wide, &make, PackedView, &view_of>();
//   }
template <class T>
class Via {
 public:
  template <class Wire, void (*kMake)(Wire&&, T&), class View, View (*kView)(const T&)>
  static Via through() {
    Via v;
    v.read_tree_ = [](Value& x, Mode m, T& out) -> Status {
      Wire wire{};
      QV_TRY(Codec<Wire>::read(x, m, wire));
      kMake(std::move(wire), out);
      return {};
    };
    v.read_text_ = [](Reader& r, T& out) -> Status {
      Wire wire{};
      QV_TRY(Codec<Wire>::read(r, wire));
      kMake(std::move(wire), out);
      return {};
    };
    v.write_ = [](Writer& w, const T& x) { Codec<View>::write(w, kView(x)); };
    return v;
  }
  Status read(Value& v, Mode m, T& out) const { return read_tree_(v, m, out); }
  Status read(Reader& r, T& out) const { return read_text_(r, out); }
  void write(Writer& w, const T& v) const { write_(w, v); }

 private:
  Status (*read_tree_)(Value&, Mode, T&) = nullptr;
  Status (*read_text_)(Reader&, T&) = nullptr;
  void (*write_)(Writer&, const T&) = nullptr;
};

// ---- raw payloads ----

// The exact text of an array or object the reader built (its source); any
// other value written compactly.
std::string raw_text(const Value& v);

// ---- untagged ----

namespace internal {
Error untagged_failure(std::string_view name);
// Whether `rec` certainly fails to read `v`, seen from the top level alone:
// an object none of whose keys names a required member (by its key or its
// alias), or any other value where only the object form is read. False is
// no promise that it reads.
bool cannot_read(const RecordDesc& rec, const Value& v);

// A record that its codec reads as the record's description does.
template <class A>
concept DescribedByRecord = HasDescription<A> && requires {
  requires Codec<A>::kByDescription;
  requires std::is_same_v<std::decay_t<decltype(description_of<A>())>, Record<A>>;
};
// From this many bytes of input left, an untagged choice read from text
// reads its alternatives from the text instead of a tree of the value.
inline constexpr size_t kUntaggedFromText = size_t{64} << 10;
}  // namespace internal

template <class V>
class Untagged {
 public:
  explicit Untagged(std::string_view name) : name_(name) {}
  Status read(Value& v, Mode, V& out) const {
    if (try_all(v, out, std::make_index_sequence<std::variant_size_v<V>>())) return {};
    return Err(internal::untagged_failure(name_));
  }
  // A short value is read into a tree, on which each alternative is tried:
  // quicker than reading its text again for each. A long one (by the input
  // left, internal::kUntaggedFromText) is checked once, as its tree would be
  // read (the same errors at the same places), and then each alternative
  // reads the checked text straight, as it reads the tree in place: no tree
  // of the whole value is built, which for a long list of records would hold
  // several times its size.
  Status read(Reader& r, V& out) const {
    if (r.input().size() - r.offset() < internal::kUntaggedFromText)
      return read_buffered(r, Mode::kInPlace, [&](Value& v, Mode m) { return read(v, m, out); });
    QV_TRY(r.peek_value());
    const size_t start = r.offset();
    QV_TRY(r.check_value());
    const std::string_view text = r.input().substr(start, r.offset() - start);
    if (try_all_text(text, out, std::make_index_sequence<std::variant_size_v<V>>())) return {};
    return Err(internal::untagged_failure(name_));
  }
  void write(Writer& w, const V& v) const { internal::write_alternative(w, v); }

 private:
  template <size_t... I>
  bool try_all(Value& v, V& out, std::index_sequence<I...>) const {
    return (try_one<I>(v, out) || ...);
  }
  template <size_t... I>
  bool try_all_text(std::string_view text, V& out, std::index_sequence<I...>) const {
    return (try_one_text<I>(text, out) || ...);
  }
  template <size_t I>
  bool try_one_text(std::string_view text, V& out) const {
    using A = std::variant_alternative_t<I, V>;
    A a{};
    internal::DroppedErrors dropped;
    // Checked above; choices inside read from the text as from their tree.
    Reader r(text, Reader::Utf8::kTrusted);
    r.stream_choices();
    if (!Codec<A>::read(r, a) || !r.finish()) return false;
    out.template emplace<I>(std::move(a));
    return true;
  }
  template <size_t I>
  bool try_one(Value& v, V& out) const {
    using A = std::variant_alternative_t<I, V>;
    // A record that the keys rule out is not read: most of an alternative
    // that fails would be read before it fails (a missing member is found
    // at the end), and the failure is dropped anyway.
    if constexpr (internal::DescribedByRecord<A>) {
      if (internal::cannot_read(description_of<A>().desc(), v)) return false;
    }
    A a{};
    // A failed alternative's error is never seen: the choice's own is the answer.
    internal::DroppedErrors dropped;
    if (!Codec<A>::read(v, Mode::kInPlace, a)) return false;
    out.template emplace<I>(std::move(a));
    return true;
  }
  std::string name_;
};

}  // namespace qv::json
