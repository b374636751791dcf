// The bytes of a result that the code making it writes whole (a page read
// from its file, a chunk decoded to its length): made to a size without being
// filled with zeros first, as a std::vector<uint8_t> of a size would be, since
// every byte is written before anything reads it.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace unpack {

// std::allocator, except that an element made without a value is left as the
// memory holds it (default- rather than value-initialised).
template <typename T>
struct UnfilledAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnfilledAllocator<U>;
  };
  UnfilledAllocator() = default;
  template <typename U>
  UnfilledAllocator(const UnfilledAllocator<U>& /*other*/) noexcept {}

  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) {
      ::new (static_cast<void*>(at)) U;
    } else {
      ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
  }
};

using ResultBytes = std::vector<uint8_t, UnfilledAllocator<uint8_t>>;

}  // namespace unpack
