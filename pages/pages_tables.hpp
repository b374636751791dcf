// The page table of a page file and the sprite bitmaps drawn from it: the
// tables that the page file stage fills and then writes out. A fresh PageTables
// is the state at program start: every table empty.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/converted_layout.hpp"
#include "base/result_bytes.hpp"
#include "base/table.hpp"

namespace unpack {

// A drawn sprite (base/converted_layout.hpp).
using SpriteBitmap = std::array<uint8_t, SPRITE_BITMAP_BYTES>;

struct PageTables {
  int32_t ChunksInFile = 0;   // number of pages
  int32_t PMSpriteStart = 0;  // index of the first sprite page
  int32_t PMSoundStart = 0;   // index of the first sound page

  Table<int32_t> PMOffsets;  // offset of each page, as read
  Table<int32_t> PMLengths;  // aligned length; 0 marks an absent page
  // PMLengths[i] bytes, every one read from the file (0 past its end); empty
  // when absent. Sprite pages stay empty: they are
  // read into `sprite_pages` a batch at a time when they are drawn, so that a
  // file whose sprite pages are many and long costs little more memory than
  // their bitmaps.
  Table<ResultBytes> PMPages;
  std::vector<uint8_t> sprite_pages;  // the sprite pages of the batch drawn last

  // One entry per sprite index: SPR_TOTAL entries, or as many as the file has
  // sprite pages when that is more. An empty entry has no bitmap.
  Table<std::unique_ptr<SpriteBitmap>> spritegfx;
};

}  // namespace unpack
