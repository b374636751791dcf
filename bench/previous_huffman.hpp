// The table-driven Huffman decoder as the programs had it before the 12-bit
// table: the yardstick of unpack-bench's "huffman/previous" rows.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "graphics/chunk_decoders.hpp"

namespace unpack::bench {

inline constexpr int kTenBitLookupBits = 10;
inline constexpr int kTenBitMostBytes = 4;

// The codes that 10 bits complete from the head (count 0: none; then `node`
// is the node reached, or above 255 the bad branch met after `bits` bits).
struct TenBitLookup {
  uint8_t bytes[kTenBitMostBytes] = {};
  uint8_t count = 0;
  uint8_t bits = 0;
  uint16_t node = 0;
};

struct TenBitTable {
  HuffDictionary dictionary{};
  std::vector<TenBitLookup> lookup;  // 1024 entries
};

TenBitTable BuildTenBitTable(std::span<const HuffNode, kHuffNodes> dictionary);

HuffResult HuffExpandTenBit(std::span<const uint8_t> source, std::span<uint8_t> dest,
                            int32_t length, const TenBitTable& table);

}  // namespace unpack::bench
