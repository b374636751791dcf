// Drawing a compiled sprite shape into a 64 x 64 bitmap, apart from any file or
// log, so that it can be tested and fuzzed on its own.
//
// Format notes: a compiled shape
//
//   A sprite page holds a picture of up to 64 x 64 pixels as a range of
//   columns, each column a list of posts, each post a run of page bytes copied
//   into consecutive rows of that column. Offsets count from the first byte of
//   the page; 16-bit values are little-endian.
//
//     0  leftcolumn   byte   first column drawn (byte 1 is not read)
//     2  rightcolumn  byte   last column drawn, inclusive (byte 3 is not read)
//     4  columnofs    one unsigned 16-bit offset per column, leftcolumn first:
//                     where the column's list of posts starts
//
//   A post is three 16-bit words, 6 bytes, and the posts of a column follow
//   each other from its columnofs entry on:
//
//     0  end2        byte   twice the row just below the post; 0 ends the list
//     2  sourcebase  signed 16-bit: row y takes the page byte at sourcebase + y
//     4  start2      byte   twice the first row of the post
//
//   A post covers rows start2 / 2 up to end2 / 2 - 1 (the halvings drop the low
//   bit); when start2 / 2 is not below end2 / 2 it covers none. Posts are drawn
//   in list order, so a later post's byte wins where two cover the same row. A
//   list ends at the first post whose byte 0 is 0; the rest of that post is not
//   read. No column is drawn when leftcolumn is greater than rightcolumn.
//
//   A well-formed shape keeps its columns and rows within 0 .. 63 and every
//   offset, post and source byte inside the page. Whatever lies outside those
//   limits is not drawn: those pixels keep what they hold (0xFF unless an
//   earlier post drew them), and the result counts what was left out.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "pages/pages_tables.hpp"

namespace unpack {

// What a shape asked for that could not be drawn. All zero for a well-formed
// shape.
struct ShapeDrawing {
  bool header_outside = false;    // the page is too short to hold leftcolumn and rightcolumn
  int32_t columns_beyond_63 = 0;  // columns of the range past the bitmap, not drawn
  int32_t columns_outside = 0;    // columns whose columnofs entry lies outside the page
  int32_t posts_outside = 0;      // columns whose list of posts runs out of the page (cut there)
  int32_t rows_beyond_63 = 0;     // rows of posts below the bitmap, not drawn
  int32_t sources_outside = 0;    // pixels whose source byte lies outside the page, not drawn

  bool ok() const {
    return !header_outside && columns_beyond_63 == 0 && columns_outside == 0 &&
           posts_outside == 0 && rows_beyond_63 == 0 && sources_outside == 0;
  }
};

// What a drawing left out, for a report; empty when it is ok().
std::string ShapeDrawingText(const ShapeDrawing& drawing);

// Draws the shape held by `page` over `bitmap`, which the caller has set to the
// background. Reads only inside `page` and writes only inside `bitmap`.
[[nodiscard]] ShapeDrawing DrawCompiledShape(std::span<const uint8_t> page,
                                             std::span<uint8_t, SPRITE_BITMAP_BYTES> bitmap);

}  // namespace unpack
