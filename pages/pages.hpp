// Page file conversion: the last stage of the conversion. It loads every page
// of the page file (textures, compiled sprites and sounds), draws each sprite
// into a plain 64 x 64 bitmap, and writes a new page file whose header and
// offsets are big-endian and whose sprites are those bitmaps.
//
// Format notes: the page file, "data/original/vswap.EXT"
//
//   Little-endian; N is the page count.
//
//     0                 signed 16-bit  ChunksInFile, the page count N
//     2                 signed 16-bit  PMSpriteStart, index of the first sprite page
//     4                 signed 16-bit  PMSoundStart, index of the first sound page
//     6 + 4 i           32-bit         offset of page i from the start of the file
//     6 + 4 N + 2 i     signed 16-bit  stored length of page i in bytes
//
//   Pages below PMSpriteStart are textures, pages from PMSpriteStart up to the
//   page before PMSoundStart are sprites (compiled shapes, see
//   sprite_shape.hpp), the rest are sounds. Pages may lie anywhere in the file,
//   in any order and with gaps. A page is loaded with its aligned length, the
//   stored length raised to a multiple of 4 ((length + 3) with the two low bits
//   cleared), so it carries the 1 to 3 bytes that follow it in the file; an
//   aligned length of 0 (stored lengths 0, -1, -2, -3) marks an absent page.
//
// Format notes: the converted page file, "romfiles/vswap.EXT"
//
//   Big-endian.
//
//     0           32-bit  ChunksInFile
//     4           32-bit  PMSpriteStart
//     8           32-bit  PMSoundStart
//     12 + 4 i    32-bit  offset of the data of page i, 0 when it has none
//     12 + 4 N    the data of every page that has data, in page order, packed
//
//   Texture and sound pages are copied with their aligned length; a sprite
//   page becomes its 4096-byte bitmap; an absent page has no data.
//
// Damaged input. Every problem is one line "<input path>: <item>: <what>",
// after which the conversion goes on with the value brought into range; the
// output header holds those corrected values, so that it always agrees with its
// offset table:
//   - a file shorter than the 6-byte header holds no pages;
//   - a negative page count is taken as 0;
//   - when the file ends inside the tables, only the pages whose offset and
//     length fields both lie in the file are kept (the count is cut to them);
//   - the sprite and sound starts are brought into 0 <= sprite start <= sound
//     start <= count (each clamped, the sprite start first);
//   - a page with a negative aligned length, an offset of 2^31 or more, or an
//     offset at or past the end of the file is absent;
//   - a page whose own bytes run past the end of the file keeps only the bytes
//     the file holds, raised to a multiple of 4 (missing alignment bytes read
//     as 0, unreported);
//   - a sprite shape that cannot be drawn in full is drawn as far as it can.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <utility>

#include "base/conversion.hpp"
#include "fileio/byte_stream.hpp"
#include "pages/pages_tables.hpp"
#include "pages/sprite_shape.hpp"

namespace unpack {

// Stage 6: "data/original/vswap.EXT" to "romfiles/vswap.EXT".
void process_vswap(Conversion& c, PageTables& t);

// The steps of stage 6, in the order process_vswap runs them.
//
// Reads the header and the page tables from the open input, brings damaged
// values into range and loads every present page.
void LoadPageTable(Conversion& c, PageTables& t, InputFile& in);
// Draws every present sprite page into spritegfx, reading each from the page
// file `in`, which a report about a shape that cannot be drawn in full names.
void DrawSprites(Conversion& c, PageTables& t, InputFile& in);
// Writes the header, the offset table and the data of every page.
void WritePageFile(Conversion& c, const PageTables& t, OutputFile& out);

// The loaded buffer of page `index`; empty for an absent page. An index outside
// the table prints "PM_GetPage: Invalid page request" (the line stays open) and
// gives none.
std::span<const uint8_t> PM_GetPage(Conversion& c, const PageTables& t, int32_t index);

// The sprites drawn so far, by page offset and aligned length: pages that
// share both hold the same bytes, so a later one copies the bitmap of the first.
struct DrawnSprite {
  int32_t sprite;
  ShapeDrawing drawing;
};
using DrawnSprites = std::map<std::pair<int32_t, int32_t>, DrawnSprite>;

// Draws sprite s (page PMSpriteStart + s, which is present) from the page's
// bytes into a new bitmap, stores it in spritegfx[s] and logs it; when `drawn`
// holds a sprite page of the same offset and length, its bitmap is copied
// instead (and `page_bytes` may be empty). `in`, the page file, is named in a
// report about a shape that cannot be drawn in full.
void DeCompileSprite(Conversion& c, PageTables& t, int32_t s, std::span<const uint8_t> page_bytes,
                     InputFile& in, DrawnSprites& drawn);

}  // namespace unpack
