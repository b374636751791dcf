// Byte order, in one place. Every multi-byte integer in an input file is
// little-endian; every one that the converter composes is written big-endian.
// Raw blocks are copied as they are and never pass through here. The program
// loads little-endian and stores big-endian; the other two directions are for
// the tools and tests that write inputs and read converted files.
//
// Loads read the value that starts at `at` in `bytes`, stores write it there;
// the caller has made sure that all of its bytes lie in the span. The Huffman
// decoder also stores little-endian: eight decoded bytes at a time, the first
// in the low bits of a word.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace unpack {

inline uint16_t LoadLe16(std::span<const uint8_t> bytes, std::size_t at = 0) {
  const std::span<const uint8_t, 2> b = bytes.subspan(at).first<2>();
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

inline uint32_t LoadLe24(std::span<const uint8_t> bytes, std::size_t at = 0) {
  const std::span<const uint8_t, 3> b = bytes.subspan(at).first<3>();
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16;
}

inline uint32_t LoadLe32(std::span<const uint8_t> bytes, std::size_t at = 0) {
  const std::span<const uint8_t, 4> b = bytes.subspan(at).first<4>();
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

// Eight bytes in one load, for bit readers that take a word at a time.
inline uint64_t LoadLe64(std::span<const uint8_t> bytes, std::size_t at = 0) {
  uint64_t word = 0;
  std::memcpy(&word, bytes.subspan(at).first<8>().data(), sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

inline void StoreBe16(std::span<uint8_t> bytes, std::size_t at, uint16_t value) {
  const std::span<uint8_t, 2> b = bytes.subspan(at).first<2>();
  b[0] = static_cast<uint8_t>(value >> 8);
  b[1] = static_cast<uint8_t>(value);
}

inline void StoreBe32(std::span<uint8_t> bytes, std::size_t at, uint32_t value) {
  const std::span<uint8_t, 4> b = bytes.subspan(at).first<4>();
  b[0] = static_cast<uint8_t>(value >> 24);
  b[1] = static_cast<uint8_t>(value >> 16);
  b[2] = static_cast<uint8_t>(value >> 8);
  b[3] = static_cast<uint8_t>(value);
}

// Each of `values` big-endian, one after another, over the first
// 2 * values.size() bytes of `bytes`, as StoreBe16 would store them one by one.
// A little-endian host exchanges the bytes of each pair: sixteen bytes a step
// where it has SSE2 (every x86-64 host), eight a step elsewhere.
inline void StoreBe16s(std::span<uint8_t> bytes, std::span<const uint16_t> values) {
  const std::size_t size = 2 * values.size();
  uint8_t* const to = bytes.first(size).data();
  const auto* const from = reinterpret_cast<const uint8_t*>(values.data());
  if constexpr (std::endian::native == std::endian::big) {
    std::memcpy(to, from, size);
    return;
  }
  std::size_t done = 0;
#if defined(__SSE2__)
  for (; size - done >= 16; done += 16) {
    const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + done),
                     _mm_or_si128(_mm_slli_epi16(pairs, 8), _mm_srli_epi16(pairs, 8)));
  }
#endif
  constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FF;
  for (; size - done >= 8; done += 8) {
    uint64_t word;
    std::memcpy(&word, from + done, sizeof word);
    word = (word >> 8 & kLowBytes) | (word & kLowBytes) << 8;
    std::memcpy(to + done, &word, sizeof word);
  }
  for (; done < size; done += 2) {
    to[done] = from[done + 1];
    to[done + 1] = from[done];
  }
}

inline uint16_t LoadBe16(std::span<const uint8_t> bytes, std::size_t at = 0) {
  const std::span<const uint8_t, 2> b = bytes.subspan(at).first<2>();
  return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

inline uint32_t LoadBe24(std::span<const uint8_t> bytes, std::size_t at = 0) {
  const std::span<const uint8_t, 3> b = bytes.subspan(at).first<3>();
  return uint32_t{b[0]} << 16 | uint32_t{b[1]} << 8 | uint32_t{b[2]};
}

inline uint32_t LoadBe32(std::span<const uint8_t> bytes, std::size_t at = 0) {
  const std::span<const uint8_t, 4> b = bytes.subspan(at).first<4>();
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | uint32_t{b[3]};
}

inline void StoreLe16(std::span<uint8_t> bytes, std::size_t at, uint16_t value) {
  const std::span<uint8_t, 2> b = bytes.subspan(at).first<2>();
  b[0] = static_cast<uint8_t>(value);
  b[1] = static_cast<uint8_t>(value >> 8);
}

inline void StoreLe24(std::span<uint8_t> bytes, std::size_t at, uint32_t value) {
  StoreLe16(bytes, at, static_cast<uint16_t>(value));
  bytes.subspan(at + 2).front() = static_cast<uint8_t>(value >> 16);
}

inline void StoreLe32(std::span<uint8_t> bytes, std::size_t at, uint32_t value) {
  StoreLe16(bytes, at, static_cast<uint16_t>(value));
  StoreLe16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

inline void StoreLe64(std::span<uint8_t> bytes, std::size_t at, uint64_t value) {
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  std::memcpy(bytes.subspan(at).first<8>().data(), &value, sizeof value);
}

}  // namespace unpack
