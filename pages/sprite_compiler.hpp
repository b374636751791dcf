// The sprite compiler: a 64 x 64 bitmap to the compiled column shape of a
// sprite page (layout in sprite_shape.hpp), the inverse of drawing it.
//
// Format notes: the shape as the compiler lays it out
//
//   The columns from the first to the last that hold a pixel, each run of
//   pixels in a column one post. The page holds the header, the column
//   offsets, the pixels of every post in column order, then the post lists,
//   each ended by a zero word. A post's sourcebase points into the pixels, so
//   that row y of the post takes its pixel at sourcebase + y. A bitmap without
//   pixels gives column 0 with an empty list. The bytes that the drawing never
//   reads (bytes 1 and 3, bytes 1 and 5 of a post, the second byte of the end
//   word) hold a byte of the caller's choice.
//
// The compiler reads only the bitmap and writes only inside its output; it
// prints nothing and throws nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "pages/pages_tables.hpp"

namespace unpack {

// The byte of a bitmap that no post covers.
inline constexpr uint8_t kSpriteTransparent = 0xFF;

// No shape the compiler makes is longer: the header, 64 column offsets, at
// most 4096 pixels and, in every column, at most 32 posts (every other row
// drawn) and the end word.
inline constexpr std::size_t kCompiledSpriteMostBytes =
    4 + 2 * 64 + SPRITE_BITMAP_BYTES + 64 * (6 * 32 + 2);

enum class SpriteCompileFault : uint8_t {
  kNone,
  kOutputTooSmall,  // the page cannot hold the shape
};

struct [[nodiscard]] SpriteCompileResult {
  std::size_t bytes = 0;  // the shape's bytes, from the start of the page
  SpriteCompileFault fault = SpriteCompileFault::kNone;
  bool ok() const { return fault == SpriteCompileFault::kNone; }
};

// What a fault means, for a report; empty for kNone.
const char* SpriteCompileFaultText(SpriteCompileFault fault);

// Compiles `bitmap` (column after column, kSpriteTransparent where nothing is
// drawn) into `page`, the unread bytes set to `unread`. Writes nothing unless
// the whole shape fits (for a fault `bytes` is the shape's size).
SpriteCompileResult CompileSprite(std::span<const uint8_t, SPRITE_BITMAP_BYTES> bitmap,
                                  std::span<uint8_t> page, uint8_t unread = 0);

}  // namespace unpack
