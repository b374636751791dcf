// Sprite compiler: turns a 64 x 64 bitmap into the compiled column shape of a
// sprite page (layout in pages/sprite_shape.hpp), the inverse of drawing it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pages/pages_tables.hpp"

namespace unpack::sample {

// The byte of a bitmap that no post covers.
inline constexpr uint8_t kTransparent = 0xFF;

// Compiles `bitmap` (column after column, kTransparent where nothing is
// drawn): the columns from the first to the last that hold a pixel, each run
// of pixels in a column one post. The page holds the header, the column
// offsets, the pixels of every post, then the post lists, each ended by a zero
// word. Bytes the drawing never reads (bytes 1 and 3, bytes 1 and 5 of a post,
// the second byte of the end word) hold `unread`. A bitmap without pixels
// gives column 0 with an empty list.
std::vector<uint8_t> CompileSprite(std::span<const uint8_t, SPRITE_BITMAP_BYTES> bitmap,
                                   uint8_t unread = 0);

// A post as stored.
struct PostFields {
  uint8_t end2;
  int16_t sourcebase;
  uint8_t start2;
};

// A shape laid out by hand, for shapes the compiler would never make: the
// header, one column offset per entry of `columns`, then each column's posts
// followed by a zero word. The page is then filled up to `page_bytes` with the
// bytes 1 + k % 254 (k the page offset), so that a copied byte shows where it
// came from.
std::vector<uint8_t> LayOutShape(uint8_t leftcolumn, uint8_t rightcolumn,
                                 const std::vector<std::vector<PostFields>>& columns,
                                 std::size_t page_bytes);

}  // namespace unpack::sample
