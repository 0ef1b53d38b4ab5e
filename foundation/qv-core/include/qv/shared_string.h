// File: qv/shared_string.h
//
// An immutable UTF-8 text behind an atomic reference count, for identifiers,
// key identifiers and names that are built once and cloned often.
//
//   qv::SharedString id = qv::shared_str_from_str("vault-id");  // copies, count 1
//   qv::SharedString again = id;         // shares the storage, count 2
//   static constexpr qv::SharedString kName = qv::SharedString::from_static("x");
//   if (again == id) use(again.view());
//
// A static instance (including a default-constructed, empty one) refers to
// text it does not own and is never counted or freed. Copies may cross
// threads freely; the text is never written after creation.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string_view>

namespace qv {

class SharedString {
 public:
  // The static empty text; no allocation.
  constexpr SharedString() noexcept = default;
  // Refers to `text`, which must outlive every copy (a literal, say).
  static constexpr SharedString from_static(std::string_view text) noexcept {
    return SharedString(text.data(), text.size(), nullptr);
  }
  // A counted copy of `text` (count 1), also when `text` is empty.
  static SharedString copy_of(std::string_view text);

  SharedString(const SharedString& other) noexcept;
  SharedString(SharedString&& other) noexcept;
  SharedString& operator=(const SharedString& other) noexcept;
  SharedString& operator=(SharedString&& other) noexcept;
  constexpr ~SharedString() {
    if (block_ != nullptr) release();
  }

  std::string_view view() const noexcept { return {data_, size_}; }
  const char* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  // False for static instances.
  bool is_counted() const noexcept { return block_ != nullptr; }
  // The number of owners of a counted text; 0 for a static one.
  std::size_t use_count() const noexcept;
  bool same_storage(const SharedString& other) const noexcept {
    return data_ == other.data_ && size_ == other.size_;
  }

  friend bool operator==(const SharedString& a, const SharedString& b) noexcept {
    return a.same_storage(b) || a.view() == b.view();
  }
  friend bool operator==(const SharedString& a, std::string_view b) noexcept {
    return a.view() == b;
  }

 private:
  struct Block;
  constexpr SharedString(const char* data, std::size_t size, Block* block) noexcept
      : data_(data), size_(size), block_(block) {}
  void release() noexcept;

  const char* data_ = "";
  std::size_t size_ = 0;
  Block* block_ = nullptr;
};

// Writes the text.
std::ostream& operator<<(std::ostream& out, const SharedString& s);

// A counted copy of `text`, with a count of 1.
inline SharedString shared_str_from_str(std::string_view text) {
  return SharedString::copy_of(text);
}

}  // namespace qv

template <>
struct std::hash<qv::SharedString> {
  std::size_t operator()(const qv::SharedString& s) const noexcept {
    return std::hash<std::string_view>{}(s.view());
  }
};
