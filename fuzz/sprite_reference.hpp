// A compiled shape drawn the plain way, as its format reads: every column's
// list of posts in order, every post's rows one by one, a later post
// overwriting an earlier one. What it cannot draw it leaves out exactly as
// DrawCompiledShape does (columns past 63, offsets, posts and source bytes
// outside the page, rows past 63). Slow on purpose: its work grows with the
// posts times the columns that reach them. The sprite tests and the
// draw_sprite harness hold the real drawing to it.
#pragma once

#include <cstdint>
#include <span>

#include "fileio/byte_order.hpp"
#include "pages/pages_tables.hpp"

namespace unpack::fuzz {

inline void DrawShapeByPosts(std::span<const uint8_t> page,
                             std::span<uint8_t, SPRITE_BITMAP_BYTES> bitmap) {
  const auto in = [&page](std::size_t at, std::size_t count) {
    return at <= page.size() && count <= page.size() - at;
  };
  if (!in(0, 3)) return;
  for (int32_t x = page[0]; x <= page[2] && x < 64; ++x) {
    const std::size_t entry = 4 + 2 * static_cast<std::size_t>(x - page[0]);
    if (!in(entry, 2)) continue;
    for (std::size_t post = LoadLe16(page, entry);; post += 6) {
      if (!in(post, 1) || page[post] == 0 || !in(post, 5)) break;
      const int32_t end = page[post] / 2;
      const int32_t base = static_cast<int16_t>(LoadLe16(page, post + 2));
      for (int32_t y = page[post + 4] / 2; y < end && y < 64; ++y) {
        if (base + y >= 0 && in(static_cast<std::size_t>(base + y), 1)) {
          bitmap[static_cast<std::size_t>(64 * x + y)] = page[static_cast<std::size_t>(base + y)];
        }
      }
    }
  }
}

}  // namespace unpack::fuzz
