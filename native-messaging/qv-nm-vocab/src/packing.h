// The packing side of the page records (page.cc describes the format),
// shared with their readers, which pack a record straight from its members
// as read rather than through a view of them.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "qv/nm/page.h"

namespace qv::nm::packing {

// Where bytes go: a packing is counted first, then written into a block of
// exactly its size, so that no byte is copied twice.
struct Counter {
  std::size_t size = 0;
  Counter& operator+=(char) {
    ++size;
    return *this;
  }
  Counter& operator+=(std::string_view s) {
    size += s.size();
    return *this;
  }
};
// Most packed texts are a few dozen bytes: copied here in two overlapping
// words (or halves) each way, not through a call whose setup costs more than
// the copy. Neither side is read or written outside its n bytes.
[[gnu::always_inline]] inline void copy_short(char* to, const char* from, std::size_t n) {
  auto two = [&]<class W>(W) {
    W head, tail;
    std::memcpy(&head, from, sizeof(W));
    std::memcpy(&tail, from + n - sizeof(W), sizeof(W));
    std::memcpy(to, &head, sizeof(W));
    std::memcpy(to + n - sizeof(W), &tail, sizeof(W));
  };
  if (n >= 16) {
    std::uint64_t a, b, c, d;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + 8, 8);
    std::memcpy(&c, from + n - 16, 8);
    std::memcpy(&d, from + n - 8, 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + 8, &b, 8);
    std::memcpy(to + n - 16, &c, 8);
    std::memcpy(to + n - 8, &d, 8);
  } else if (n >= 8) {
    two(std::uint64_t{});
  } else if (n >= 4) {
    two(std::uint32_t{});
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

struct Out {
  char* at;
  Out& operator+=(char c) {
    *at++ = c;
    return *this;
  }
  Out& operator+=(std::string_view s) {
    if (s.size() <= 32) {
      copy_short(at, s.data(), s.size());
    } else {
      std::memcpy(at, s.data(), s.size());
    }
    at += s.size();
    return *this;
  }
};

// Into a Counter, an Out or a std::string. Inlined: most are one byte.
template <class B>
[[gnu::always_inline]] inline void put_varint(B& b, std::uint64_t v) {
  while (v >= 0x80) {
    b += static_cast<char>(static_cast<std::uint8_t>(v) | 0x80);
    v >>= 7;
  }
  b += static_cast<char>(v);
}

template <class B>
void put_text(B& b, std::string_view s) {
  put_varint(b, s.size());
  b += s;
}

// Pairs in key order, each key once, where they are: packed as the packing
// of a map of them.
struct SortedPairs {
  std::span<const std::pair<std::string_view, std::string_view>> pairs;
  bool empty() const { return pairs.empty(); }
};

// What one member packs into, by its type.
template <class B>
struct Packer {
  B& b;
  void operator()(const std::string& v) const { put_text(b, v); }
  void operator()(const std::optional<FrameOrigin>& v) const {
    put_varint(b, v->index());
    if (const auto* app = std::get_if<FrameOriginAppId>(&*v)) {
      put_text(b, app->app_id);
    } else {
      const auto& url = std::get<FrameOriginUrl>(*v);
      put_text(b, url.origin);
      put_text(b, url.path_name);
    }
  }
  void operator()(const std::optional<std::string>& v) const { put_text(b, *v); }
  void operator()(const std::optional<std::string_view>& v) const { put_text(b, *v); }
  // A text as read, which gives its bytes where they are.
  template <class X>
  requires requires(const X& x) { x.view(); }
  void operator()(const std::optional<X>& v) const { put_text(b, v->view()); }
  void operator()(const std::optional<std::uint32_t>& v) const { put_varint(b, *v); }
  void operator()(const std::optional<std::uint64_t>& v) const { put_varint(b, *v); }
  void operator()(const std::optional<std::int64_t>& v) const {
    const auto u = static_cast<std::uint64_t>(*v);
    put_varint(b, (u << 1) ^ (*v < 0 ? ~std::uint64_t{0} : 0));  // zigzag
  }
  void operator()(const std::optional<TextList>& v) const {
    const PackedTexts t = v->packed();
    put_varint(b, t.count);
    b += t.bytes;
  }
  void operator()(const TextMap& v) const { (*this)(v.packed()); }
  void operator()(const std::optional<PackedTexts>& v) const { (*this)(*v); }
  void operator()(const PackedTexts& t) const {
    put_varint(b, t.count);
    b += t.bytes;
  }
  void operator()(const SortedPairs& p) const {
    put_varint(b, p.pairs.size());
    for (const auto& [key, value] : p.pairs) {
      put_text(b, key);
      put_text(b, value);
    }
  }
};

template <class M>
bool present(const M& v) {
  if constexpr (std::is_same_v<M, TextMap> || std::is_same_v<M, PackedTexts> ||
                std::is_same_v<M, SortedPairs>) {
    return !v.empty();
  } else if constexpr (std::is_same_v<M, std::string>) {
    return !v.empty();  // a required text: empty reads back as empty
  } else {
    return v.has_value();
  }
}

// The members a Field packs, in their order (bit i of the mask is the i-th).
// `attributes` stands for d.data_attributes, which a record being read
// keeps otherwise until it is packed.
template <class D, class A, class F>
void each_packed(D& d, A& attributes, F&& f) {
  f(d.autocomplete_type);
  f(d.form_qvid);
  f(d.html_class);
  f(d.html_id);
  f(d.html_name);
  f(d.label);
  f(d.label_aria);
  f(d.label_data);
  f(d.label_before);
  f(d.label_after);
  f(d.max_length);
  f(d.min_length);
  f(d.placeholder);
  f(d.select_options);
  f(d.tab_index);
  f(d.title);
  f(d.value);
  f(d.password_rules);
  f(attributes);
}

template <class D, class F>
void each_flag(D& d, F&& f) {
  f(d.is_active);
  f(d.is_aria_disabled);
  f(d.is_aria_has_popup);
  f(d.is_aria_hidden);
  f(d.is_checked);
  f(d.is_disabled);
  f(d.is_hidden);
  f(d.is_read_only);
  f(d.is_user_edited);
}

// The packing of `d`'s members that `each` lists; no block when none is
// present. Sized in a first pass over the members, written in a second.
// Flattened: each member's step is a few instructions, not worth a call.
template <class D, class Each>
[[gnu::flatten]] PackedBytes pack(const D& d, Each each) {
  std::uint64_t mask = 0;
  Counter size;
  int i = 0;
  each(d, [&](const auto& m) {
    if (present(m)) {
      mask |= std::uint64_t{1} << i;
      Packer<Counter>{size}(m);
    }
    ++i;
  });
  if (mask == 0) return {};
  put_varint(size, mask);
  PackedBytes out(size.size);
  Out bytes{out.data()};
  put_varint(bytes, mask);
  each(d, [&](const auto& m) {
    if (present(m)) Packer<Out>{bytes}(m);
  });
  return out;
}

// The flags of a field: set from its members, given back to a record of them.
template <class D>
std::uint32_t flag_bits(const D& d) {
  std::uint32_t bits = 0;
  int i = 0;
  each_flag(d, [&](const std::optional<bool>& f) {
    if (f) bits |= (*f ? 2u : 1u) << (2 * i);
    ++i;
  });
  if (d.autofilled_by) bits |= (1u + static_cast<std::uint32_t>(*d.autofilled_by)) << (2 * i);
  return bits;
}

}  // namespace qv::nm::packing

namespace qv::nm {

// Makes a field from its members in any form that lists them as FieldView
// does, its data attributes given in key order, each key once (packed, or
// as SortedPairs).
struct FieldPacking {
  template <class D, class A>
  static void set(Field& f, const D& d, const A& attributes) {
    const std::uint32_t bits = packing::flag_bits(d);
    for (int b = 0; b < 3; ++b) f.flags_[b] = static_cast<std::uint8_t>(bits >> (8 * b));
    f.rest_ =
        packing::pack(d, [&](auto& r, auto&& each) { packing::each_packed(r, attributes, each); });
  }
};

}  // namespace qv::nm
