#include "qv/shared_string.h"

#include <atomic>
#include <cstring>
#include <new>
#include <ostream>

namespace qv {

// One allocation: this header, then the text and a NUL.
struct SharedString::Block {
  std::atomic<std::size_t> count;
};

SharedString SharedString::copy_of(std::string_view text) {
  void* memory = ::operator new(sizeof(Block) + text.size() + 1);
  auto* block = new (memory) Block{{1}};
  char* chars = static_cast<char*>(memory) + sizeof(Block);
  if (!text.empty()) std::memcpy(chars, text.data(), text.size());
  chars[text.size()] = '\0';
  return SharedString(chars, text.size(), block);
}

SharedString::SharedString(const SharedString& other) noexcept
    : data_(other.data_), size_(other.size_), block_(other.block_) {
  if (block_ != nullptr) block_->count.fetch_add(1, std::memory_order_relaxed);
}

SharedString::SharedString(SharedString&& other) noexcept
    : data_(other.data_), size_(other.size_), block_(other.block_) {
  other.data_ = "";
  other.size_ = 0;
  other.block_ = nullptr;
}

SharedString& SharedString::operator=(const SharedString& other) noexcept {
  if (this != &other) {
    SharedString copy(other);
    *this = std::move(copy);
  }
  return *this;
}

SharedString& SharedString::operator=(SharedString&& other) noexcept {
  if (this != &other) {
    if (block_ != nullptr) release();
    data_ = other.data_;
    size_ = other.size_;
    block_ = other.block_;
    other.data_ = "";
    other.size_ = 0;
    other.block_ = nullptr;
  }
  return *this;
}

void SharedString::release() noexcept {
  Block* block = block_;
  block_ = nullptr;
  if (block->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    block->~Block();
    ::operator delete(static_cast<void*>(block));
  }
}

std::size_t SharedString::use_count() const noexcept {
  return block_ == nullptr ? 0 : block_->count.load(std::memory_order_relaxed);
}

std::ostream& operator<<(std::ostream& out, const SharedString& s) { return out << s.view(); }

}  // namespace qv
