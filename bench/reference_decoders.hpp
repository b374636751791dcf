// Reference decoders for the benchmarks: each written as its format reads,
// one step of the definition at a time, with no thought for speed. They check
// only what keeps them inside their buffers and are run only on well-formed
// sample data, where they give what the real decoders give. The Huffman
// reference is the program's own bit walk, CAL_HuffExpandBitwise.
#pragma once

#include <cstdint>
#include <span>

#include "pages/pages_tables.hpp"

namespace unpack::bench {

// Near/far tokens, every copy one word at a time; gives the words produced.
std::size_t NearfarReference(std::span<const uint8_t> source, std::span<uint16_t> dest);

// RLEW tokens, every run one word at a time; gives the words produced.
std::size_t RlewReference(std::span<const uint16_t> source, std::span<uint16_t> dest, uint16_t tag);

// Planar to linear in place through a scratch area, each linear pixel (x, y)
// fetched from (x mod 4) x (W/4) x H + y x (W/4) + x div 4.
void DeplanariseReference(std::span<uint8_t> buffer, int32_t width, int32_t height);

// Draws a compiled shape over `bitmap`: each column's posts, each post's rows.
void DrawShapeReference(std::span<const uint8_t> page,
                        std::span<uint8_t, SPRITE_BITMAP_BYTES> bitmap);

}  // namespace unpack::bench
