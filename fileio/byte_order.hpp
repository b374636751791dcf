// Byte order, in one place. Every multi-byte integer in an input file is
// little-endian; every one that the converter composes is written big-endian.
// Raw blocks are copied as they are and never pass through here. The program
// loads little-endian and stores big-endian; the other two directions are for
// the tools and tests that write inputs and read converted files.
//
// Loads read the value that starts at `at` in `bytes`, stores write it there;
// the caller has made sure that all of its bytes lie in the span.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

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

inline uint16_t LoadBe16(std::span<const uint8_t> bytes, std::size_t at = 0) {
  const std::span<const uint8_t, 2> b = bytes.subspan(at).first<2>();
  return static_cast<uint16_t>(b[0] << 8 | b[1]);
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

}  // namespace unpack
