// File: qv/secret.h
//
// Buffers for secrets (keys, passwords, session ids, tokens). Every byte of the
// allocation is wiped before it is freed: on destruction, on growth (the old
// block), on move-assignment and on clear(). There is no inline small buffer,
// so short secrets are wiped like long ones. Bytes between size() and
// capacity() are always zero.
//
//   qv::SecretString password("hunter2");
//   password.append("!");
//   use(password.view());            // std::string_view
//   openssl_call(password.c_str());  // NUL-terminated
//
//   qv::SecretBuffer key(32);        // 32 zero bytes
//   fill(key.bytes());
//   qv::SecretBuffer copy = key.clone();  // copies are explicit
//
// Neither type is thread-safe; they are plain values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qv {

// Overwrites `size` bytes at `data` with zeros in a way the compiler keeps.
void secure_wipe(void* data, std::size_t size) noexcept;

// Compares in time that depends on the lengths only.
bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept;

class SecretBuffer {
 public:
  SecretBuffer() noexcept = default;
  // `size` zero bytes.
  explicit SecretBuffer(std::size_t size);
  explicit SecretBuffer(std::span<const std::uint8_t> bytes);
  explicit SecretBuffer(std::string_view text);
  // `size` bytes left as the allocator gave them, for a caller that writes
  // every one before any is read (a decryption's output): zeroing them first
  // would only be written over. They are wiped when freed like any others.
  static SecretBuffer for_overwrite(std::size_t size);
  SecretBuffer(SecretBuffer&& other) noexcept;
  SecretBuffer& operator=(SecretBuffer&& other) noexcept;
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;
  ~SecretBuffer();

  SecretBuffer clone() const;

  std::uint8_t* data() noexcept { return data_; }
  const std::uint8_t* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return capacity_; }
  bool empty() const noexcept { return size_ == 0; }
  std::span<std::uint8_t> bytes() noexcept { return {data_, size_}; }
  std::span<const std::uint8_t> bytes() const noexcept { return {data_, size_}; }
  // The bytes as text (no UTF-8 check).
  std::string_view view() const noexcept;

  std::uint8_t& operator[](std::size_t i) noexcept { return data_[i]; }
  std::uint8_t operator[](std::size_t i) const noexcept { return data_[i]; }

  // Growth moves the content to a new block and wipes the old one.
  void reserve(std::size_t capacity);
  // New bytes are zero; bytes cut off are wiped.
  void resize(std::size_t size);
  void append(std::span<const std::uint8_t> bytes);
  void append(std::string_view text);
  void push_back(std::uint8_t byte);
  // Wipes the content and keeps the capacity.
  void clear() noexcept;

  friend bool operator==(const SecretBuffer& a, const SecretBuffer& b) noexcept {
    return constant_time_equal(a.bytes(), b.bytes());
  }

 private:
  friend class SecretString;
  void release() noexcept;
  void grow_for(std::size_t needed);
  // The capacity for `needed` bytes: what there is when it is enough, else
  // doubled, so that appends stay linear.
  std::size_t grown_capacity(std::size_t needed) const noexcept;
  // Takes `block` of `capacity` bytes as the storage, wiping and freeing the
  // old block.
  void adopt_block(std::uint8_t* block, std::size_t capacity) noexcept;
  // Appends `bytes` with room for `extra` more bytes after them: a new
  // block's bytes are written once, by the copies and the zeroing of what is
  // left over.
  void append_with_room(std::span<const std::uint8_t> bytes, std::size_t extra);

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// UTF-8 text on a SecretBuffer, always followed by a NUL byte.
class SecretString {
 public:
  SecretString() noexcept = default;
  explicit SecretString(std::string_view text);
  SecretString(SecretString&&) noexcept = default;
  SecretString& operator=(SecretString&&) noexcept = default;
  SecretString(const SecretString&) = delete;
  SecretString& operator=(const SecretString&) = delete;
  ~SecretString() = default;

  SecretString clone() const;
  // Takes the bytes of `buffer` as text (no UTF-8 check).
  static SecretString from_buffer(SecretBuffer buffer);

  std::string_view view() const noexcept { return buf_.view(); }
  const char* c_str() const noexcept;
  const char* data() const noexcept { return c_str(); }
  std::size_t size() const noexcept { return buf_.size(); }
  std::size_t capacity() const noexcept;
  bool empty() const noexcept { return buf_.empty(); }
  std::span<const std::uint8_t> bytes() const noexcept { return buf_.bytes(); }

  void reserve(std::size_t capacity) { buf_.reserve(capacity + 1); }
  void resize(std::size_t size);
  void append(std::string_view text);
  void push_back(char c);
  void clear() noexcept { buf_.clear(); }

  friend bool operator==(const SecretString& a, const SecretString& b) noexcept {
    return a.buf_ == b.buf_;
  }

 private:
  SecretBuffer buf_;  // capacity() > size() once anything was stored
};

}  // namespace qv
