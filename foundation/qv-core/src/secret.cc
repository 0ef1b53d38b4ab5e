#include "qv/secret.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace qv {

void secure_wipe(void* data, std::size_t size) noexcept {
  if (data == nullptr || size == 0) return;
  std::memset(data, 0, size);
  // The barrier makes the stores observable, so they are not elided as dead.
  __asm__ __volatile__("" : : "r"(data) : "memory");
}

bool constant_time_equal(std::span<const std::uint8_t> a,
                         std::span<const std::uint8_t> b) noexcept {
  if (a.size() != b.size()) return false;
  volatile std::uint8_t diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff = diff | (a[i] ^ b[i]);
  return diff == 0;
}

SecretBuffer::SecretBuffer(std::size_t size) { resize(size); }

SecretBuffer::SecretBuffer(std::span<const std::uint8_t> bytes) { append(bytes); }

SecretBuffer::SecretBuffer(std::string_view text) { append(text); }

SecretBuffer SecretBuffer::for_overwrite(std::size_t size) {
  SecretBuffer out;
  if (size == 0) return out;
  out.data_ = static_cast<std::uint8_t*>(::operator new(size));
  out.size_ = size;
  out.capacity_ = size;
  return out;
}

SecretBuffer::SecretBuffer(SecretBuffer&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
  other.data_ = nullptr;
  other.size_ = 0;
  other.capacity_ = 0;
}

SecretBuffer& SecretBuffer::operator=(SecretBuffer&& other) noexcept {
  if (this != &other) {
    release();
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.size_ = 0;
    other.capacity_ = 0;
  }
  return *this;
}

SecretBuffer::~SecretBuffer() { release(); }

void SecretBuffer::release() noexcept {
  if (data_ != nullptr) {
    secure_wipe(data_, capacity_);
    ::operator delete(data_, capacity_);
  }
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

SecretBuffer SecretBuffer::clone() const {
  SecretBuffer copy;
  copy.reserve(capacity_);
  copy.append(bytes());
  return copy;
}

std::string_view SecretBuffer::view() const noexcept {
  if (size_ == 0) return {};
  return {reinterpret_cast<const char*>(data_), size_};
}

void SecretBuffer::adopt_block(std::uint8_t* block, std::size_t capacity) noexcept {
  std::uint8_t* old = data_;
  const std::size_t old_capacity = capacity_;
  data_ = block;
  capacity_ = capacity;
  if (old != nullptr) {
    secure_wipe(old, old_capacity);
    ::operator delete(old, old_capacity);
  }
}

void SecretBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  auto* block = static_cast<std::uint8_t*>(::operator new(capacity));
  if (size_ > 0) std::memcpy(block, data_, size_);
  std::memset(block + size_, 0, capacity - size_);
  adopt_block(block, capacity);
}

std::size_t SecretBuffer::grown_capacity(std::size_t needed) const noexcept {
  if (needed <= capacity_) return capacity_;
  return std::max({needed, capacity_ * 2, std::size_t{16}});
}

void SecretBuffer::grow_for(std::size_t needed) { reserve(grown_capacity(needed)); }

void SecretBuffer::resize(std::size_t size) {
  if (size > size_) {
    reserve(size);  // unused capacity is already zero
  } else {
    secure_wipe(data_ + size, size_ - size);
  }
  size_ = size;
}

void SecretBuffer::append(std::span<const std::uint8_t> bytes) { append_with_room(bytes, 0); }

void SecretBuffer::append_with_room(std::span<const std::uint8_t> bytes, std::size_t extra) {
  if (bytes.empty()) return;
  const std::size_t needed = size_ + bytes.size();
  const std::size_t capacity = grown_capacity(needed + extra);
  if (capacity <= capacity_) {
    std::memmove(data_ + size_, bytes.data(), bytes.size());
    size_ = needed;
    return;
  }
  // Bytes taken from the buffer itself are copied before the old block goes.
  auto* block = static_cast<std::uint8_t*>(::operator new(capacity));
  if (size_ > 0) std::memcpy(block, data_, size_);
  std::memcpy(block + size_, bytes.data(), bytes.size());
  std::memset(block + needed, 0, capacity - needed);
  adopt_block(block, capacity);
  size_ = needed;
}

void SecretBuffer::append(std::string_view text) {
  append(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                       text.size()));
}

void SecretBuffer::push_back(std::uint8_t byte) {
  grow_for(size_ + 1);
  data_[size_++] = byte;
}

void SecretBuffer::clear() noexcept {
  secure_wipe(data_, size_);
  size_ = 0;
}

SecretString::SecretString(std::string_view text) { append(text); }

SecretString SecretString::clone() const {
  SecretString copy;
  copy.buf_ = buf_.clone();
  return copy;
}

SecretString SecretString::from_buffer(SecretBuffer buffer) {
  SecretString s;
  s.buf_ = std::move(buffer);
  s.buf_.reserve(s.buf_.size() + 1);
  return s;
}

const char* SecretString::c_str() const noexcept {
  if (buf_.capacity() == 0) return "";
  return reinterpret_cast<const char*>(buf_.data());
}

std::size_t SecretString::capacity() const noexcept {
  return buf_.capacity() == 0 ? 0 : buf_.capacity() - 1;
}

void SecretString::resize(std::size_t size) {
  buf_.reserve(size + 1);
  buf_.resize(size);
}

void SecretString::append(std::string_view text) {
  // Room for the terminator after the text.
  buf_.append_with_room(std::span<const std::uint8_t>(
                            reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                        1);
}

void SecretString::push_back(char c) { append(std::string_view(&c, 1)); }

}  // namespace qv
