// Sprite shapes laid out by hand, for shapes the sprite compiler
// (pages/sprite_compiler.hpp) would never make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace unpack::sample {

// A post as stored.
struct PostFields {
  uint8_t end2;
  int16_t sourcebase;
  uint8_t start2;
};

// The header, one column offset per entry of `columns`, then each column's
// posts followed by a zero word. The page is then filled up to `page_bytes`
// with the bytes 1 + k % 254 (k the page offset), so that a copied byte shows
// where it came from.
std::vector<uint8_t> LayOutShape(uint8_t leftcolumn, uint8_t rightcolumn,
                                 const std::vector<std::vector<PostFields>>& columns,
                                 std::size_t page_bytes);

}  // namespace unpack::sample
