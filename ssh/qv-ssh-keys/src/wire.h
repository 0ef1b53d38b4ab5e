// SSH wire primitives (RFC 4251 section 5) over byte buffers.
#pragma once

#include "qv/secret.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qv::ssh::wire {

// Reads from a borrowed span; every read fails once the data runs short.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}
  std::optional<std::uint32_t> u32();
  std::optional<std::span<const std::uint8_t>> string();
  // A string that must be a positive mpint (no sign bit, no needless zero).
  std::optional<std::span<const std::uint8_t>> positive_mpint();
  std::optional<std::span<const std::uint8_t>> bytes(std::size_t n);
  std::size_t remaining() const noexcept { return data_.size() - at_; }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
};

// Writers append to either buffer type.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v);
void put_u32(SecretBuffer& out, std::uint32_t v);
void put_string(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> s);
void put_string(SecretBuffer& out, std::span<const std::uint8_t> s);
void put_string(std::vector<std::uint8_t>& out, std::string_view s);
void put_string(SecretBuffer& out, std::string_view s);
// `magnitude` is big-endian and unsigned; leading zeros are dropped and a
// zero byte is added where the top bit is set.
void put_mpint(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> magnitude);
void put_mpint(SecretBuffer& out, std::span<const std::uint8_t> magnitude);

std::span<const std::uint8_t> as_bytes(std::string_view s);

}  // namespace qv::ssh::wire
