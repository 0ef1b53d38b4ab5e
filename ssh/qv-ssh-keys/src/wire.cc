#include "wire.h"

namespace qv::ssh::wire {
namespace {

template <class Out>
void append(Out& out, std::span<const std::uint8_t> s) {
  if constexpr (std::is_same_v<Out, SecretBuffer>) {
    out.append(s);
  } else {
    out.insert(out.end(), s.begin(), s.end());
  }
}

template <class Out>
void u32_into(Out& out, std::uint32_t v) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                             static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  append(out, b);
}

template <class Out>
void string_into(Out& out, std::span<const std::uint8_t> s) {
  u32_into(out, static_cast<std::uint32_t>(s.size()));
  append(out, s);
}

template <class Out>
void mpint_into(Out& out, std::span<const std::uint8_t> m) {
  while (!m.empty() && m.front() == 0) m = m.subspan(1);
  const bool pad = !m.empty() && (m.front() & 0x80) != 0;
  u32_into(out, static_cast<std::uint32_t>(m.size() + (pad ? 1 : 0)));
  if (pad) {
    const std::uint8_t zero[1] = {0};
    append(out, zero);
  }
  append(out, m);
}

}  // namespace

std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::optional<std::span<const std::uint8_t>> Reader::bytes(std::size_t n) {
  if (remaining() < n) return std::nullopt;
  auto out = data_.subspan(at_, n);
  at_ += n;
  return out;
}

std::optional<std::uint32_t> Reader::u32() {
  auto b = bytes(4);
  if (!b) return std::nullopt;
  return (std::uint32_t{(*b)[0]} << 24) | (std::uint32_t{(*b)[1]} << 16) |
         (std::uint32_t{(*b)[2]} << 8) | std::uint32_t{(*b)[3]};
}

std::optional<std::span<const std::uint8_t>> Reader::string() {
  auto n = u32();
  if (!n) return std::nullopt;
  return bytes(*n);
}

std::optional<std::span<const std::uint8_t>> Reader::positive_mpint() {
  auto s = string();
  if (!s || s->empty()) return std::nullopt;
  if (((*s)[0] & 0x80) != 0) return std::nullopt;
  if ((*s)[0] == 0 && (s->size() == 1 || ((*s)[1] & 0x80) == 0)) return std::nullopt;
  return s;
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) { u32_into(out, v); }
void put_u32(SecretBuffer& out, std::uint32_t v) { u32_into(out, v); }
void put_string(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> s) {
  string_into(out, s);
}
void put_string(SecretBuffer& out, std::span<const std::uint8_t> s) { string_into(out, s); }
void put_string(std::vector<std::uint8_t>& out, std::string_view s) {
  string_into(out, as_bytes(s));
}
void put_string(SecretBuffer& out, std::string_view s) { string_into(out, as_bytes(s)); }
void put_mpint(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> m) {
  mpint_into(out, m);
}
void put_mpint(SecretBuffer& out, std::span<const std::uint8_t> m) { mpint_into(out, m); }

}  // namespace qv::ssh::wire
