// File: qv/json/reader.h
//
// A strict pull parser over one JSON text, with line/column positions and
// the exact messages of error.h. Two ways to use it:
//
// 1. Whole document into a tree (Value borrows strings from `text`):
//      qv::json::Reader r(text);
//      QV_ASSIGN_OR_RETURN(qv::json::Value v, r.read_document());
//    or checked as the tree would read it, without one:
//      QV_TRY(qv::json::Reader(text).check_document());
//
// 2. Step by step, the way record readers read straight from text:
//      QV_TRY(r.begin_object());                  // after peek_value() == '{'
//      while (true) {
//        QV_ASSIGN_OR_RETURN(auto key, r.next_key());
//        if (!key) break;                         // '}' seen, not consumed
//        if (*key == "name") { QV_ASSIGN_OR_RETURN(name, r.read_string()); }
//        else QV_TRY(r.skip_value());
//      }
//      QV_TRY(r.end_object());
//      QV_TRY(r.finish());                        // only whitespace may follow
//
// Rules: whitespace is space, tab, line feed and carriage return only. Arrays
// and objects may nest 127 deep (the 128th fails with "recursion limit
// exceeded" at its bracket); skip_value() has no such limit and never
// recurses. Positions: line from 1, column = bytes of that line read up to
// and including the offending byte; a data error without a position gets the
// position reached when it leaves a step (with_position()).
// Input is limited to 4 GiB - 1 bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/json/error.h"
#include "qv/json/internal/staging.h"
#include "qv/json/value.h"
#include "qv/secret.h"

namespace qv::json {

namespace internal {
struct RecordDesc;
}

class Reader {
 public:
  // kCheck: strings read must be valid UTF-8 ("invalid unicode code point"
  // at the closing quote); skipped strings are not checked. kTrusted: the
  // caller has already checked the whole text.
  enum class Utf8 { kCheck, kTrusted };
  static constexpr int kDepthLimit = 128;

  explicit Reader(std::string_view input, Utf8 utf8 = Utf8::kCheck);
  // Wipes the staging buffers: built values pass through them.
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // One value, then only whitespace. The common entry point.
  Result<Value> read_document();
  // One value into a tree (the nesting budget applies).
  Result<Value> read_value();
  // What check_document() meets, in text order. A view passed to a hook is
  // valid until the hook returns.
  class Events {
   public:
    virtual ~Events() = default;
    virtual void begin_object() {}
    // A member's key, unescaped; `offset` is that of its opening quote.
    virtual void key(std::string_view key, size_t offset) {
      (void)key;
      (void)offset;
    }
    virtual void end_object() {}
    virtual void begin_array() {}
    virtual void end_array() {}
    // A string, number, boolean or null.
    virtual void scalar(const Value& v) { (void)v; }
  };
  // Checks one value, then only whitespace, by exactly the rules and with
  // exactly the errors of read_document(), without building a tree: memory
  // stays that of the longest escaped string and the nesting.
  Status check_document(Events* events = nullptr);
  // One value checked as read_value() reads it (its rules, the nesting left
  // and its errors) and consumed, without building a tree: for a reader that
  // then reads the value's text again, knowing that it reads.
  Status check_value();
  // Checks one value for syntax only and drops it; no nesting budget, no
  // number range, surrogate or UTF-8 checks (the skipping rules). Once
  // check_skipped() was called, by every rule of check_document() instead.
  Status skip_value();
  // What is skipped is checked as check_document() checks it, with its
  // errors: a reading that takes in the whole text then accepts only texts
  // that check_document() accepts, so that it can stand in for that check
  // (with Utf8::kCheck).
  void check_skipped() { check_skipped_ = true; }
  // Only whitespace may follow: else "trailing characters".
  Status finish();

  // A value passed over to be read again later from its own text (content
  // that comes before its tag). Once check_skipped() was called, an array or
  // object is passed over by its brackets and quotes alone, unchecked: the
  // reading of its text, by a reader that read_held_in() set up, checks it
  // instead, as this one would have; after a failure anywhere from here on,
  // check_held() gives the error the check would have met first, if any.
  struct Held {
    // The ends of containers inside a value passed over by its brackets, as
    // that pass found them (from the value's first byte): the reading of its
    // text passes over content held inside it by these, not by another scan.
    struct Closes {
      static constexpr int kMost = 16;
      size_t open[kMost];
      size_t close[kMost];
      int n = 0;
    };
    size_t at = 0;
    size_t end = 0;
    int depth = 0;  // the nesting budget left where it stands
    bool checked = true;
    Closes closes;                  // found passing this value over
    const Closes* known = nullptr;  // the closes of a value around it, or null
    size_t known_base = 0;          // where this value stands in `known`'s value
  };
  Result<Held> hold_value();
  // `from` reads the held text as this reader would read it where it stands.
  void read_held_in(Reader& from, const Held& held) const;
  Status check_held(const Held& held) const;

  // ---- stepwise reading ----
  // Skips whitespace; the next byte, not consumed, or nullopt at the end.
  std::optional<char> peek();
  // As peek(), but the end fails with "EOF while parsing a value".
  Result<char> peek_value() {
    if (const char* c = value_start()) return *c;
    return peek_value_slow();
  }

  // Consumes '{' (the caller has peeked it) and spends one nesting level.
  Status begin_object();
  // The next key, or nullopt when '}' comes next (left for end_object()).
  // The key view stays valid until the next string is read; `borrowed`, if
  // given, tells whether it had no escapes and so points into the input. The
  // ':' is consumed by the value step that follows.
  Result<std::optional<std::string_view>> next_key(bool* borrowed = nullptr);
  // Whether the next key is `key` exactly, as its bytes stand between the
  // quotes: it is then taken as next_key() would take it. Otherwise nothing
  // is consumed but whitespace, and next_key() reads what comes. `key` is
  // plain printable ASCII without quote or backslash (a record's own key).
  bool next_key_is(std::string_view key);
  // A member whose key and string value are both plain ASCII without
  // escapes, as compact text has it (`,"key":"value"`, no comma before the
  // first): taken whole, as next_key() and read_string() would take it, both
  // views pointing into the input. Anything else consumes nothing and gives
  // false: the steps above read it. For maps of strings, read a pair at a time.
  bool next_plain_string_member(std::string_view& key, std::string_view& value);
  // Skips whitespace and consumes '}' (gives the level back).
  Status end_object();
  // Skips whitespace and consumes ':' (a key read with read_string()).
  Status read_colon();

  Status begin_array();
  // True when an element follows (commas handled), false at ']'.
  Result<bool> next_element();
  // Skips whitespace and consumes ']'; a further element fails with
  // "trailing characters" ("trailing comma" when ']' follows the comma).
  Status end_array();
  // How many elements the open array has from here to its ']' and how many
  // bytes they span, by a syntax-only scan that consumes nothing, checks
  // nothing and allocates nothing: for sizing what the elements are read
  // into. On text that does not read, only a bound by its length.
  struct Ahead {
    size_t elements = 0;
    size_t bytes = 0;
  };
  Ahead scan_elements() const;

  // Typed scalars; another kind fails with "invalid type: <found>, expected
  // <expected>" placed as the rules say (see invalid_type_here()).
  Result<std::string_view> read_string(std::string_view expected = "a string",
                                       bool* borrowed = nullptr);
  // A string's text between its quotes, checked exactly as read_string()
  // checks it (same errors), but not unescaped: `escaped` tells whether it
  // has escapes. For a string passed on as it came.
  Result<std::string_view> read_string_source(bool& escaped,
                                              std::string_view expected = "a string");
  Result<uint64_t> read_u64(std::string_view expected = "u64");
  Result<uint32_t> read_u32(std::string_view expected = "u32");
  Result<int64_t> read_i64(std::string_view expected = "i64");
  Result<double> read_f64(std::string_view expected = "f64");
  // These two are inlined into the codecs that call them: a record's
  // optional members and flags are most of what it reads.
  [[gnu::always_inline]] Result<bool> read_bool(std::string_view expected = "a boolean") {
    if (const char* c = value_start()) {
      if (*c == 't' && literal_follows("true")) return true;
      if (*c == 'f' && literal_follows("false")) return false;
    }
    return read_bool_slow(expected);
  }
  // Consumes `null` and returns true, or returns false leaving the value.
  [[gnu::always_inline]] Result<bool> read_null() {
    if (const char* c = value_start()) {
      if (*c != 'n') return false;
      if (literal_follows("null")) return true;
    }
    return read_null_slow();
  }

  // The invalid-type error for the value that comes next: a string, number
  // or literal is consumed first and described; an array or object is not
  // consumed ("sequence", "map").
  Error invalid_type_here(std::string_view expected);
  // Gives `e` the current position when it has none (and may have one).
  Error with_position(Error e) const;
  Error error_here(ErrorCode code) const;  // at the bytes consumed
  Error peek_error(ErrorCode code) const;  // including the next byte

  // Reads adjacently tagged choices straight from the text rather than
  // through a tree of each (content that comes before its tag is passed over
  // and read again once the tag is known), and unit names as the tree reads
  // them: on a text that check_document() accepts, the same values and the
  // same verdict and message as the tree; only the place differs (the tree's
  // errors have none). For a frame's envelope, read once.
  void stream_choices() {
    stream_choices_ = true;
    count_extra_elements_ = true;
  }
  bool streams_choices() const { return stream_choices_; }
  // A record's array form read from the text counts the elements left over
  // after its last member and fails as the tree does ("invalid length <all>,
  // expected N elements in sequence"), rather than at the bracket that must
  // close it ("trailing characters", the text readers' rule otherwise).
  void count_extra_elements() { count_extra_elements_ = true; }
  bool counts_extra_elements() const { return count_extra_elements_; }
  // Reads as the consuming reading of a tree does (codec.h): a unit name may
  // also be given as {"Name": {}}. For content a choice read from the text
  // held back until its tag came.
  void read_as_consumed() { consumed_ = true; }
  bool reads_as_consumed() const { return consumed_; }

  bool checks_utf8() const { return check_utf8_; }
  size_t offset() const { return i_; }
  std::string_view input() const { return {p_, n_}; }

 private:
  // A record's loop takes its common member, a known key and a plain value,
  // straight from the bytes (describe.cc).
  friend struct internal::RecordDesc;
  struct Number {
    Kind kind;
    union {
      uint64_t u;
      int64_t i;
      double d;
    };
  };
  struct TreeSink;
  struct CheckSink;
  // The one reading of a value in full: `sink` builds the tree or only watches.
  template <class Sink>
  Status walk(Sink& sink);
  Status eat_colon_if_pending();
  // The common case of a value's first step, inline: the value right after
  // its colon. Consumes the colon and gives the value's first byte (not
  // consumed), or changes nothing and gives null for the full step to take.
  [[gnu::always_inline]] const char* value_start() {
    size_t i = i_;
    if (colon_pending_) {
      if (i == n_ || p_[i] != ':') return nullptr;
      ++i;
    }
    // Whitespace and control bytes take the full step.
    if (i == n_ || static_cast<unsigned char>(p_[i]) <= ' ') return nullptr;
    i_ = i;
    colon_pending_ = false;
    return p_ + i;
  }
  // Consumes `word` when it comes next whole (its first byte was peeked).
  [[gnu::always_inline]] bool literal_follows(std::string_view word) {
    return literal_at(p_, n_, i_, word);
  }
  // The same over `n` bytes at `p` from `i`, for a walk that keeps its place
  // in a local.
  [[gnu::always_inline]] static bool literal_at(const char* p, size_t n, size_t& i,
                                                std::string_view word) {
    if (n - i < word.size() || std::memcmp(p + i, word.data(), word.size()) != 0) return false;
    i += word.size();
    return true;
  }
  Result<char> peek_value_slow();
  size_t plain_string();
  Result<bool> read_bool_slow(std::string_view expected);
  Result<bool> read_null_slow();
  void open_container();
  void close_container();
  void skip_ws();
  Status parse_ident(const char* rest);
  Result<Number> parse_number();  // at '-' or a digit
  // read_u64(), read_u32() and read_i64(): T is one of those three.
  template <class T>
  Result<T> read_integer(std::string_view expected);
  Result<double> parse_float_tail(bool positive, size_t start);
  void scan_plain(bool& non_ascii);
  Status parse_string_raw(std::string_view& out, bool& borrowed);  // after '"'
  // From where a plain run that began at `start` stopped short of the end.
  Status parse_string_rest(size_t start, bool non_ascii, std::string_view& out, bool& borrowed);
  // The tree's escaped string, from where its plain start [start, i_) ends
  // at a backslash: unescaped straight into the reader's chunk, up to and
  // past its closing quote. Null, with i_ back at `start` and nothing kept,
  // for any string that does not read so simply (an error, a long string):
  // parse_string_rest() then reads it.
  const char* unescape_in_arena(size_t start, bool non_ascii, size_t& size);
  Status parse_escape();
  Status parse_escape_u();
  Status ignore_string();  // after '"'
  Status ignore_number();
  Status check_utf8(std::string_view s) const;
  Error error_at(ErrorCode code, size_t index) const;

  const char* p_;
  size_t n_;
  size_t i_ = 0;
  int remaining_depth_ = kDepthLimit;
  bool check_utf8_;
  bool colon_pending_ = false;
  bool first_ = false;  // the first entry of the open container is still to come
  uint32_t open_ = 0;   // containers opened by begin_object() or begin_array()
  bool stream_choices_ = false;
  bool count_extra_elements_ = false;
  bool consumed_ = false;
  bool check_skipped_ = false;
  const Held::Closes* known_closes_ = nullptr;  // of the held value this reader reads
  size_t known_base_ = 0;                       // where this text stands in it
  bool keep_escapes_ = false;                   // strings are checked but not unescaped
  size_t keep_from_ = 0;                        // where the string so read begins
  SecretBuffer scratch_;               // unescaped string text; wiped as it grows and clears
  internal::Arena arena_;              // what read_value's containers are placed in
  internal::Staging<Value> values_;    // elements of open arrays (read_value)
  internal::Staging<Member> members_;  // members of open objects (read_value)
  std::vector<char> skip_stack_;       // open brackets (skip_value)
  std::vector<bool> first_stack_;      // first_ of the containers around the open one
};

}  // namespace qv::json
